/*
 * Connects the shop to the BuyAccs supplier: it picks the API key, builds a fresh client for each
 * call, reports the balance with a low-balance alarm, copies supplier goods into buyaccs_items,
 * and records and settles purchases into the stock pool. The caller drives the goods sync one
 * mapped subcategory at a time, calling sync(i) and following nextIndex until finished is true. A
 * purchase is written as pending before the supplier is asked. It becomes paid or failed, and then
 * delivered once settle_one has passed its downloaded lines to deliver_line. settle() picks up
 * paid orders that were not ready the first time, at most 20 per call.
 */
#include "suppliers/buyaccs.hpp"

#include <chrono>
#include <cstdio>

#include "outside/json_post.hpp"
#include "suppliers/stock_pool.hpp"
#include "util/log.hpp"

namespace morvik::suppliers {

using nlohmann::json;
using outside::buyaccs::BuyAccsError;
using store::Connection;

namespace {

// The API key is kept in the secret store under this name; the four names below it are plain
// settings read and written through settings_.
constexpr const char* kKeySecret = "buyaccs.apiKey";
constexpr const char* kThresholdKey = "buyaccs_low_balance_threshold_usd";
constexpr const char* kSyncEnabledKey = "buyaccs_sync_enabled";
constexpr const char* kAlarmAtKey = "buyaccs_low_balance_alarm_at";
constexpr const char* kAlarmCooldownKey = "buyaccs_low_balance_cooldown_minutes";
// Listing page sizes: 50 products and 20 orders per page. A page past the end just returns an
// empty items array.
constexpr std::int64_t kProductPage = 50;
constexpr std::int64_t kOrderPage = 20;
// A sync task stops after 50 supplier pages even when the supplier reports more, so one task
// writes at most 50 pages of goods.
constexpr std::int64_t kMaxSyncPages = 50;
// settle() without an id tries at most this many paid orders per call, lowest id first; the rest
// show up in its remaining count.
constexpr std::int64_t kSettleBatch = 20;

// Prices are stored as integer cents and only turned into dollars for replies; for example 1999
// becomes 19.99.
double dollars(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

// "sk-****wxyz": enough to recognise a key, never enough to use it.
std::string mask_of(const std::string& key) {
  // A key of 8 characters or fewer is fully starred at its own length. A 12-character key
  // "abcdefghijkl" becomes "abc****ijkl".
  if (key.size() <= 8) return std::string(key.size(), '*');
  return key.substr(0, 3) + "****" + key.substr(key.size() - 4);
}

// "19:1" or "70".
struct SupplierCategoryRef {
  std::int64_t category = 0;
  std::optional<std::int64_t> subcategory;
};

// Accepts "19:1" (category 19, subcategory 1) or "70" (category 70 with no subcategory). An empty
// side, a non-digit (space, sign, a second colon), or more than 9 digits rejects the whole
// reference. The 9-digit cap keeps std::stoll well inside range. With no colon, substr(0, npos)
// takes the whole text.
std::optional<SupplierCategoryRef> parse_ref(const std::string& text) {
  auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(std::string(digits));
  };
  auto colon = text.find(':');
  auto category = number(std::string_view(text).substr(0, colon));
  if (!category) return std::nullopt;
  if (colon == std::string::npos) return SupplierCategoryRef{*category, std::nullopt};
  auto sub = number(std::string_view(text).substr(colon + 1));
  if (!sub) return std::nullopt;
  return SupplierCategoryRef{*category, sub};
}

// One sync unit: the platform category code, the subcategory code and the raw supplier reference
// that parse_ref reads.
struct SyncTask {
  std::string platform, subcategory, reference;
};

// Only enabled buyaccs links with a non-blank reference are returned, ordered by link id. sync()
// addresses tasks by position in this list, so adding or disabling a link between two sync calls
// shifts what a given index means. TRIM applies only to the filter: a reference with surrounding
// spaces is kept as written and later rejected by parse_ref.
std::vector<SyncTask> sync_tasks(Connection& c) {
  std::vector<SyncTask> tasks;
  auto rows = c.prepare(
      "SELECT pc.code, ps.code, l.external_cat_id FROM supplier_links l "
      "JOIN suppliers s ON s.id = l.supplier_id AND s.code = 'buyaccs' "
      "JOIN platform_subcategories ps ON ps.id = l.subcategory_id "
      "JOIN platform_categories pc ON pc.id = ps.category_id "
      "WHERE l.enabled = 1 AND TRIM(COALESCE(l.external_cat_id, '')) <> '' ORDER BY l.id");
  while (rows.step()) tasks.push_back({rows.text(0), rows.text(1), rows.text(2)});
  return tasks;
}

// The column positions must match the SELECT in orders(); column 12, the window count, is read
// there and not here.
json order_json(store::Statement& row) {
  return {{"id", row.integer(0)},
          {"item_id", row.integer(1)},
          {"title", row.text(2)},
          {"quantity", row.integer(3)},
          {"unit_price", dollars(row.integer(4))},
          {"total_price", dollars(row.integer(5))},
          {"status", row.text(6)},
          {"supplier_order_no", row.optional_text(7) ? json(*row.optional_text(7)) : json(nullptr)},
          {"delivered_lines", row.integer(8)},
          {"error", row.optional_text(9) ? json(*row.optional_text(9)) : json(nullptr)},
          {"created_at", row.integer(10)},
          {"delivered_at", row.optional_integer(11) ? json(*row.optional_integer(11)) : json(nullptr)}};
}

}  // namespace

// local_origin and alarm may be empty functions; client() and balance() check them before calling.
BuyAccs::BuyAccs(store::Database& db, store::SecretStore& secrets, BuyAccsSetup setup,
                 std::function<std::string()> local_origin, std::function<void(const std::string&)> alarm)
    : db_(db),
      secrets_(secrets),
      settings_(db),
      setup_(std::move(setup)),
      local_origin_(std::move(local_origin)),
      alarm_(std::move(alarm)) {}

// A saved non-empty secret wins. An empty saved string falls back to the environment key, which
// may itself be absent.
std::optional<std::string> BuyAccs::api_key() const {
  if (auto saved = secrets_.get(kKeySecret); saved && !saved->empty()) return saved;
  return setup_.environment_key;
}

// A new client is built on every call from the current key, so a key saved or cleared takes effect
// on the next request. nullptr means no key, and every caller turns that into a not-configured
// reply. The base URL is resolved against the local origin, or against an empty string when none
// is given.
std::unique_ptr<outside::buyaccs::BuyAccsApi> BuyAccs::client() const {
  auto key = api_key();
  if (!key) return nullptr;
  outside::buyaccs::ClientOptions options;
  options.base = outside::resolve_base(setup_.base, local_origin_ ? local_origin_() : std::string());
  options.api_key = *key;
  options.timeout = setup_.timeout;
  options.read_retries = setup_.read_retries;
  options.backoff = setup_.backoff;
  return std::make_unique<outside::buyaccs::BuyAccsClient>(std::move(options));
}

// apiKeySource is "db" only for a non-empty saved secret; otherwise it reads "env", even when no
// key exists and configured is false. A threshold of 0 turns the low-balance check in balance()
// off.
json BuyAccs::config() const {
  auto saved = secrets_.get(kKeySecret);
  auto key = api_key();
  return {{"configured", key.has_value()},
          {"apiKeyMasked", key ? mask_of(*key) : ""},
          {"apiKeySource", saved && !saved->empty() ? "db" : "env"},
          {"lowBalanceThresholdUsd", settings_.get_number(kThresholdKey, 0)},
          {"syncEnabled", settings_.get_bool(kSyncEnabledKey, true)},
          {"balancePageUrl", setup_.balance_page}};
}

void BuyAccs::set_low_balance_threshold(double usd) {
  settings_.put(kThresholdKey, usd);
}
void BuyAccs::set_api_key(const std::string& key) {
  secrets_.put(kKeySecret, key);
}
void BuyAccs::clear_api_key() {
  secrets_.remove(kKeySecret);
}
void BuyAccs::set_sync_enabled(bool enabled) {
  settings_.put(kSyncEnabledKey, enabled);
}

// Latency covers only the balance call itself, not client construction. Only BuyAccsError is
// caught and turned into an error reply.
json BuyAccs::balance() {
  auto api = client();
  if (!api) return {{"configured", false}, {"error", "未配置 BUYACCS_API_KEY"}};
  const auto start = std::chrono::steady_clock::now();
  try {
    const auto cents = api->balance_cents();
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    json reply = {{"configured", true}, {"balance", dollars(cents)}, {"latencyMs", latency}};
    const double threshold = settings_.get_number(kThresholdKey, 0);
    // lowBalance is set whenever the balance is under a positive threshold, whether or not the
    // alarm fires this time.
    if (threshold > 0 && dollars(cents) < threshold) {
      reply["lowBalance"] = true;
      const auto now = store::now_ms();
      // The cooldown setting is in minutes and defaults to 360. 360 × 60 × 1000 = 21,600,000 ms,
      // so after an alarm at time T the next one can fire at T + 21,600,000 at the earliest.
      const auto cooldown_ms =
          static_cast<std::int64_t>(settings_.get_number(kAlarmCooldownKey, 360)) * 60 * 1000;
      const auto last = static_cast<std::int64_t>(settings_.get_number(kAlarmAtKey, 0));
      if (alarm_ && now - last >= cooldown_ms) {
        // The alarm time is saved in settings before the message is sent, so the cooldown survives
        // restarts and holds even if sending fails.
        settings_.put(kAlarmAtKey, now);
        char amount[64];
        std::snprintf(amount, sizeof amount, "$%.2f,低于告警阈值 $%.2f", dollars(cents), threshold);
        alarm_(std::string("【BuyAccs 余额不足】\n当前余额 ") + amount + "\n请到 buy-accs 官网充值。");
      }
    }
    return reply;
  } catch (const BuyAccsError& e) {
    return {{"configured", true}, {"error", e.what()}};
  }
}

// Categories are read live from the supplier each time and never stored; an API failure still
// returns an empty categories array.
json BuyAccs::categories() const {
  auto api = client();
  if (!api) return {{"configured", false}, {"categories", json::array()}};
  try {
    json list = json::array();
    for (const auto& category : api->categories()) {
      json subs = json::array();
      for (const auto& sub : category.subcategories) subs.push_back({{"id", sub.id}, {"name", sub.name}});
      list.push_back(
          {{"id", category.id}, {"name", category.name}, {"alias", category.alias}, {"subcategories", subs}});
    }
    return {{"configured", true}, {"categories", list}};
  } catch (const BuyAccsError& e) {
    return {{"configured", true}, {"error", e.what()}, {"categories", json::array()}};
  }
}

json BuyAccs::products(const ProductQuery& query) const {
  return db_.read([&](Connection& c) {
    std::optional<std::string> like;
    if (query.search && !query.search->empty()) like = "%" + *query.search + "%";
    // Facets count what the other filters leave.
    auto facet = [&](const char* sql) {
      json list = json::array();
      auto rows = c.prepare(sql);
      rows.bind(1, like)
          .bind(2, query.only_off ? 1 : 0)
          .bind(3, query.only_stock ? 1 : 0)
          .bind(4, query.category);
      while (rows.step()) list.push_back({{"value", rows.text(0)}, {"count", rows.integer(1)}});
      return list;
    };
    json facets = {
        {"categories", facet("SELECT category, COUNT(*) FROM buyaccs_items WHERE (?1 IS NULL OR title LIKE "
                             "?1 OR title_zh LIKE ?1 "
                             "OR display_label_zh LIKE ?1 OR CAST(external_id AS TEXT) LIKE ?1) AND (?2 = 0 "
                             "OR display_enabled = 0) "
                             "AND (?3 = 0 OR stock > 0) AND (?4 IS NULL OR ?4 IS NOT NULL) GROUP BY category "
                             "ORDER BY category")},
        {"subcategories",
         facet(
             "SELECT subcategory, COUNT(*) FROM buyaccs_items WHERE (?1 IS NULL OR title LIKE ?1 OR title_zh "
             "LIKE "
             "?1 OR display_label_zh LIKE ?1 OR CAST(external_id AS TEXT) LIKE ?1) AND (?2 = 0 OR "
             "display_enabled "
             "= 0) AND (?3 = 0 OR stock > 0) AND (?4 IS NULL OR category = ?4) GROUP BY subcategory ORDER BY "
             "subcategory")}};
    // local_stock counts credentials in the item's pool that have no order_id. COUNT(*) OVER () is
    // the match count before LIMIT, repeated on every row. An unknown or empty sort makes both
    // CASE expressions NULL, so ordering falls back to category, subcategory and id.
    auto rows = c.prepare(
        "SELECT i.id, i.external_id, i.title, i.title_zh, i.display_label_zh, i.category, i.subcategory, "
        "i.price_cents, i.stock, i.reject_rate, i.display_enabled, i.synced_at, i.url, "
        "(SELECT COUNT(*) FROM credentials k WHERE k.pool_key = i.pool_key AND k.order_id IS NULL), "
        "COUNT(*) OVER () FROM buyaccs_items i "
        "WHERE (?1 IS NULL OR i.title LIKE ?1 OR i.title_zh LIKE ?1 OR i.display_label_zh LIKE ?1 "
        "OR CAST(i.external_id AS TEXT) LIKE ?1) AND (?2 = 0 OR i.display_enabled = 0) "
        "AND (?3 = 0 OR i.stock > 0) AND (?4 IS NULL OR i.category = ?4) AND (?5 IS NULL OR i.subcategory = "
        "?5) "
        "ORDER BY CASE ?6 WHEN 'price:asc' THEN i.price_cents WHEN 'reject_rate:asc' THEN i.reject_rate "
        "WHEN 'synced_at:asc' THEN i.synced_at END ASC, "
        "CASE ?6 WHEN 'price:desc' THEN i.price_cents WHEN 'reject_rate:desc' THEN i.reject_rate "
        "WHEN 'synced_at:desc' THEN i.synced_at END DESC, i.category, i.subcategory, i.id "
        "LIMIT ?7 OFFSET ?8");
    // A page below 1 is treated as page 1. Page 3 gives offset (3 - 1) × 50 = 100.
    rows.bind(1, like)
        .bind(2, query.only_off ? 1 : 0)
        .bind(3, query.only_stock ? 1 : 0)
        .bind(4, query.category)
        .bind(5, query.subcategory)
        .bind(6, query.sort.value_or(""))
        .bind(7, kProductPage)
        .bind(8, (std::max<std::int64_t>(1, query.page) - 1) * kProductPage);
    json items = json::array();
    // filtered is read from the returned rows, so a page past the end reports 0 even when earlier
    // pages hold matches.
    std::int64_t filtered = 0;
    while (rows.step()) {
      filtered = rows.integer(14);
      auto optional = [&](int column) {
        auto text = rows.optional_text(column);
        return text ? json(*text) : json(nullptr);
      };
      items.push_back({{"id", rows.integer(0)},
                       {"external_id", rows.integer(1)},
                       {"title", rows.text(2)},
                       {"title_zh", optional(3)},
                       {"display_label_zh", optional(4)},
                       {"category", rows.text(5)},
                       {"subcategory", rows.text(6)},
                       {"price", dollars(rows.integer(7))},
                       {"stock", rows.integer(8)},
                       {"reject_rate", rows.real(9)},
                       {"display_enabled", rows.integer(10) != 0},
                       {"synced_at", rows.integer(11)},
                       {"url", optional(12)},
                       {"local_stock", rows.integer(13)}});
    }
    // These totals count every item and ignore all filters.
    auto totals = c.prepare("SELECT COUNT(*), COALESCE(SUM(display_enabled), 0) FROM buyaccs_items");
    totals.step();
    return json{{"items", items},       {"total", totals.integer(0)}, {"enabledCount", totals.integer(1)},
                {"filtered", filtered}, {"pageSize", kProductPage},   {"facets", facets}};
  });
}

// Handles one task per call. Disabled sync, a missing key or no tasks end the run with ok false.
// An index outside the range ends it with ok true. With 3 tasks, index 2 returns finished true and
// no nextIndex. A bad mapping, or a supplier error, still carries nextIndex, so the caller can
// move past the failing task.
json BuyAccs::sync(std::int64_t task_index) {
  if (!settings_.get_bool(kSyncEnabledKey, true))
    return {{"ok", false}, {"finished", true}, {"error", "商品同步已停用(设置 → 商品同步)"}};
  auto api = client();
  if (!api) return {{"ok", false}, {"finished", true}, {"error", "未配置 BUYACCS_API_KEY"}};
  auto tasks = db_.read([](Connection& c) { return sync_tasks(c); });
  const auto total = static_cast<std::int64_t>(tasks.size());
  if (total == 0)
    return {{"ok", false},
            {"finished", true},
            {"total", 0},
            {"error", "没有挂 buyaccs 映射的子分类(分类管理 → 子分类 → 供应商)"}};
  if (task_index < 0 || task_index >= total)
    return {{"ok", true}, {"finished", true}, {"taskIndex", task_index}, {"total", total}};
  const SyncTask& task = tasks[static_cast<std::size_t>(task_index)];
  json reply = {
      {"ok", true},           {"taskIndex", task_index},
      {"total", total},       {"task", {{"platform", task.platform}, {"subcategory", task.subcategory}}},
      {"inserted", 0},        {"updated", 0},
      {"skippedMinCount", 0}, {"finished", task_index + 1 >= total}};
  if (task_index + 1 < total) reply["nextIndex"] = task_index + 1;
  auto ref = parse_ref(task.reference);
  if (!ref) {
    reply["error"] = "映射格式不对: " + task.reference;
    return reply;
  }
  // Pages are collected in memory until page reaches the supplier's page count. Any error returns
  // before the write, so a task never stores part of its pages.
  std::vector<outside::buyaccs::Goods> goods;
  try {
    for (std::int64_t page = 1; page <= kMaxSyncPages; ++page) {
      auto batch = api->goods(ref->category, ref->subcategory, page);
      for (auto& item : batch.items) goods.push_back(std::move(item));
      if (page >= batch.pages) break;
    }
  } catch (const BuyAccsError& e) {
    reply["error"] = task.platform + ":" + task.subcategory + " " + e.what();
    return reply;
  }
  std::int64_t inserted = 0, updated = 0, skipped = 0;
  // Updated and inserted are counted by checking for the row before the upsert. On conflict,
  // pool_key and columns such as display_enabled, title_zh and display_label_zh are left alone.
  // pool_key is set only on insert, as 'buyaccs/' followed by the external id (for example
  // 'buyaccs/123'). Goods the supplier no longer lists are not touched.
  db_.write([&](Connection& c) {
    const auto now = store::now_ms();
    for (const auto& item : goods) {
      // Items sold only in packs cannot fill a pool unit by unit.
      if (item.min_count > 1) {
        ++skipped;
        continue;
      }
      auto known = c.prepare("SELECT 1 FROM buyaccs_items WHERE external_id = ?1");
      known.bind(1, item.id);
      if (known.step())
        ++updated;
      else
        ++inserted;
      c.prepare(
           "INSERT INTO buyaccs_items (external_id, title, category, subcategory, supplier_category, "
           "price_cents, "
           "stock, min_count, reject_rate, url, pool_key, synced_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'buyaccs/' || ?1, ?11) "
           "ON CONFLICT (external_id) DO UPDATE SET title = excluded.title, category = excluded.category, "
           "subcategory = excluded.subcategory, supplier_category = excluded.supplier_category, "
           "price_cents = excluded.price_cents, stock = excluded.stock, min_count = excluded.min_count, "
           "reject_rate = excluded.reject_rate, url = excluded.url, synced_at = excluded.synced_at")
          .bind(1, item.id)
          .bind(2, item.title.empty() ? "#" + std::to_string(item.id) : item.title)
          .bind(3, task.platform)
          .bind(4, task.subcategory)
          .bind(5, task.reference)
          .bind(6, item.price_cents)
          .bind(7, item.stock)
          .bind(8, item.min_count)
          .bind(9, item.reject_rate)
          .bind(10, item.url.empty() ? std::nullopt : std::optional(item.url))
          .bind(11, now)
          .run();
    }
  });
  // The hook runs after the write with supplier external ids, not local row ids. It is called even
  // when the list is empty.
  if (goods_written_) {
    std::vector<std::int64_t> ids;
    for (const auto& item : goods)
      if (item.min_count <= 1) ids.push_back(item.id);
    goods_written_(ids);
  }
  reply["inserted"] = inserted;
  reply["updated"] = updated;
  reply["skippedMinCount"] = skipped;
  log::info("buyaccs.sync", "task=" + std::to_string(task_index) + " inserted=" + std::to_string(inserted) +
                                " updated=" + std::to_string(updated));
  return reply;
}

// A null status lists all orders. The counts cover every order regardless of the filter, start at
// 0 for the five known statuses, and gain an extra key for any other status found.
json BuyAccs::orders(const std::optional<std::string>& status, std::int64_t page) const {
  return db_.read([&](Connection& c) {
    auto rows = c.prepare(
        "SELECT id, item_id, title, quantity, unit_price_cents, total_cents, status, supplier_order_no, "
        "delivered_lines, error, created_at, delivered_at, COUNT(*) OVER () FROM buyaccs_orders "
        "WHERE ?1 IS NULL OR status = ?1 ORDER BY id DESC LIMIT ?2 OFFSET ?3");
    rows.bind(1, status).bind(2, kOrderPage).bind(3, (std::max<std::int64_t>(1, page) - 1) * kOrderPage);
    json items = json::array();
    std::int64_t filtered = 0;
    while (rows.step()) {
      filtered = rows.integer(12);
      items.push_back(order_json(rows));
    }
    json counts = {{"all", 0}, {"pending", 0}, {"paid", 0}, {"delivered", 0}, {"failed", 0}};
    auto count = c.prepare("SELECT status, COUNT(*) FROM buyaccs_orders GROUP BY status");
    std::int64_t all = 0;
    while (count.step()) {
      counts[count.text(0)] = count.integer(1);
      all += count.integer(1);
    }
    counts["all"] = all;
    return json{{"items", items}, {"counts", counts}, {"filtered", filtered}, {"pageSize", kOrderPage}};
  });
}

// item_id is the local buyaccs_items id. The pending total is the stored price times quantity and
// is replaced by the supplier's total once the order is placed.
json BuyAccs::purchase(std::int64_t item_id, std::int64_t quantity) {
  auto api = client();
  if (!api) return {{"ok", false}, {"error", "未配置 BUYACCS_API_KEY"}};
  struct Item {
    std::int64_t external_id, price_cents;
    std::string title, pool_key;
  };
  auto item = db_.read([&](Connection& c) -> std::optional<Item> {
    auto row = c.prepare("SELECT external_id, price_cents, title, pool_key FROM buyaccs_items WHERE id = ?1");
    row.bind(1, item_id);
    if (!row.step()) return std::nullopt;
    return Item{row.integer(0), row.integer(1), row.text(2), row.text(3)};
  });
  if (!item) return {{"ok", false}, {"error", "商品不存在(先同步)"}};
  // Recorded before the supplier is asked, so that no purchase goes unrecorded.
  const auto order_id = db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO buyaccs_orders (item_id, title, pool_key, quantity, unit_price_cents, total_cents, "
         "status, "
         "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7)")
        .bind(1, item_id)
        .bind(2, item->title)
        .bind(3, item->pool_key)
        .bind(4, quantity)
        .bind(5, item->price_cents)
        .bind(6, item->price_cents * quantity)
        .bind(7, store::now_ms())
        .run();
    return c.last_insert_id();
  });
  outside::buyaccs::PlacedOrder placed;
  try {
    placed = api->place_order(item->external_id, quantity);
  } catch (const BuyAccsError& e) {
    // Unreachable or garbled: the supplier may have taken the order, so it
    // stays pending for staff to check; a plain refusal fails it.
    const bool refused = e.failure() == outside::buyaccs::Failure::refused ||
                         e.failure() == outside::buyaccs::Failure::unauthorized ||
                         e.failure() == outside::buyaccs::Failure::rate_limited;
    db_.write([&](Connection& c) {
      c.prepare("UPDATE buyaccs_orders SET status = ?2, error = ?3 WHERE id = ?1")
          .bind(1, order_id)
          .bind(2, refused ? "failed" : "pending")
          .bind(3, std::string(e.what()))
          .run();
    });
    return {{"ok", false}, {"error", e.what()}, {"orderId", order_id}};
  }
  // Any supplier status other than "failed" is recorded as paid.
  const bool failed = placed.status == "failed";
  db_.write([&](Connection& c) {
    // The unit price is recomputed from the supplier total by integer division in SQL; a total of
    // 1000 for quantity 3 stores 333.
    c.prepare(
         "UPDATE buyaccs_orders SET status = ?2, supplier_order_no = ?3, total_cents = ?4, "
         "unit_price_cents = ?4 / quantity, error = ?5 WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, failed ? "failed" : "paid")
        .bind(3, placed.order_id)
        .bind(4, placed.total_cents)
        .bind(5, failed ? std::optional<std::string>("供应商下单失败") : std::nullopt)
        .run();
  });
  json reply = {{"ok", !failed}, {"orderId", order_id}, {"totalPrice", dollars(placed.total_cents)}};
  if (placed.balance_cents) reply["balance"] = dollars(*placed.balance_cents);
  if (failed) {
    reply["error"] = "供应商下单失败";
    return reply;
  }
  // Settlement is tried at once. If the download is not ready, the order stays paid, settled is
  // false, and a later settle() picks it up.
  json settled = settle_one(*api, order_id);
  reply["settled"] = settled.value("settled", false);
  reply["lines"] = settled.value("lines", 0);
  return reply;
}

// Only an order that is paid and has a supplier order number is settled. A delivered order, or any
// other state, returns a reason and changes nothing. A supplier-side failure marks the order
// failed only if it is still paid.
json BuyAccs::settle_one(outside::buyaccs::BuyAccsApi& api, std::int64_t order_id) {
  struct Purchase {
    std::string status, pool_key;
    std::optional<std::string> supplier_no;
  };
  auto purchase = db_.read([&](Connection& c) -> std::optional<Purchase> {
    auto row = c.prepare("SELECT status, pool_key, supplier_order_no FROM buyaccs_orders WHERE id = ?1");
    row.bind(1, order_id);
    if (!row.step()) return std::nullopt;
    return Purchase{row.text(0), row.text(1), row.optional_text(2)};
  });
  if (!purchase) return {{"id", order_id}, {"settled", false}, {"reason", "采购单不存在"}};
  if (purchase->status == "delivered") return {{"id", order_id}, {"settled", false}, {"reason", "已结算"}};
  if (purchase->status != "paid" || !purchase->supplier_no)
    return {{"id", order_id},
            {"settled", false},
            {"reason", "采购单状态为 " + purchase->status + ",无可结算内容"}};
  std::vector<std::string> lines;
  try {
    auto state = api.order(*purchase->supplier_no);
    if (state.status == "failed") {
      db_.write([&](Connection& c) {
        c.prepare("UPDATE buyaccs_orders SET status = 'failed', error = ?2 WHERE id = ?1 AND status = 'paid'")
            .bind(1, order_id)
            .bind(2, "供应商交付失败")
            .run();
      });
      return {{"id", order_id}, {"settled", false}, {"reason", "供应商交付失败"}};
    }
    // No download URL yet leaves the order paid, to be retried later.
    if (!state.download_url)
      return {{"id", order_id}, {"settled", false}, {"reason", "download_url 未就绪,稍后再试"}};
    lines = api.download(*state.download_url);
  } catch (const BuyAccsError& e) {
    return {{"id", order_id}, {"settled", false}, {"reason", e.what()}};
  }
  // The status is checked again inside the write, so two concurrent settlements cannot both
  // deliver the same order.
  return db_.write([&](Connection& c) -> json {
    // Settled meanwhile by another request: nothing more to do.
    auto again = c.prepare("SELECT status FROM buyaccs_orders WHERE id = ?1");
    again.bind(1, order_id);
    again.step();
    if (again.text(0) != "paid") return {{"id", order_id}, {"settled", false}, {"reason", "已结算"}};
    // The pool of the item standing for these goods, decided now: staff may
    // have linked the goods to a variant's member since the purchase.
    std::string pool = purchase->pool_key;
    std::optional<std::string> goods;
    auto item = c.prepare(
        "SELECT i.external_id FROM buyaccs_orders o JOIN buyaccs_items i ON i.id = o.item_id WHERE o.id = "
        "?1");
    item.bind(1, order_id);
    // If the item row is gone, the pool stays the one saved on the order and no goods reference is
    // passed on.
    if (item.step()) {
      goods = std::to_string(item.integer(0));
      pool = member_pool(c, "buyaccs", *goods);
    }
    std::int64_t added = 0, line_no = 0;
    // Only the first line of each downloaded entry is kept. line_no counts every entry, empty ones
    // included, so positions follow the download order. An entry counts as added only when
    // deliver_line reports added.
    for (const auto& raw : lines) {
      auto split = split_lines(raw);
      const std::string line = split.empty() ? std::string() : split.front();
      ++line_no;
      if (line.empty()) continue;
      if (deliver_line(c, {.supplier_code = "buyaccs",
                           .order_id = order_id,
                           .line_no = line_no,
                           .pool_key = pool,
                           .line = line,
                           .item_ref = goods,
                           .partner_id = std::nullopt}) == LineOutcome::added)
        ++added;
    }
    // The order becomes delivered even if no line was added. delivered_lines counts every recorded
    // line for the order that has a credential, earlier attempts included, while the reply's lines
    // counts only this call's additions.
    c.prepare(
         "UPDATE buyaccs_orders SET status = 'delivered', delivered_at = ?2, delivered_lines = "
         "(SELECT COUNT(*) FROM supplier_delivered_lines WHERE supplier_code = 'buyaccs' AND order_id = ?1 "
         "AND credential_id IS NOT NULL) "
         "WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, store::now_ms())
        .run();
    return {{"id", order_id}, {"settled", true}, {"lines", added}};
  });
}

// Settles one given order, or up to 20 paid orders, each independently; one failure shows up in
// its own result and does not stop the rest.
json BuyAccs::settle(std::optional<std::int64_t> order_id) {
  auto api = client();
  if (!api) return {{"ok", false}, {"error", "未配置 BUYACCS_API_KEY"}};
  std::vector<std::int64_t> ids;
  if (order_id) {
    ids.push_back(*order_id);
  } else {
    ids = db_.read([](Connection& c) {
      std::vector<std::int64_t> list;
      auto rows = c.prepare("SELECT id FROM buyaccs_orders WHERE status = 'paid' ORDER BY id LIMIT ?1");
      rows.bind(1, kSettleBatch);
      while (rows.step()) list.push_back(rows.integer(0));
      return list;
    });
  }
  json results = json::array();
  std::int64_t settled = 0;
  for (auto id : ids) {
    json result = settle_one(*api, id);
    if (result.value("settled", false)) ++settled;
    results.push_back(std::move(result));
  }
  // What is still waiting and was not tried (or was tried and is not ready).
  const auto remaining = db_.read([](Connection& c) {
    auto row = c.prepare("SELECT COUNT(*) FROM buyaccs_orders WHERE status = 'paid'");
    row.step();
    return row.integer(0);
  });
  return {{"ok", true}, {"settledCount", settled}, {"remaining", remaining}, {"results", results}};
}

}  // namespace morvik::suppliers
