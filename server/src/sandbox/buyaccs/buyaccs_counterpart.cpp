/*
 * Plays a supplier's account shop over HTTP for sandbox runs. A fixed catalogue is seeded into its
 * own tables on first start. Routes under the API path answer balance, category, goods and order
 * calls in a success/data or success/error JSON envelope. Every API route is wrapped in a guard
 * that first applies the misbehaviour mode from settings and then checks the x-api-key header
 * against the key drawn in the constructor. Balance, delivery delay, the fail-next flag and the
 * mode are settings rows that the control route writes and the order route reads and updates,
 * while stock and orders sit in the sandbox tables. An order's lines can be downloaded only once
 * it is paid and its ready time has passed.
 */
#include "sandbox/buyaccs/buyaccs_counterpart.hpp"

#include <nlohmann/json.hpp>

#include "staff/token_crypto.hpp"
#include "store/settings_store.hpp"
#include "util/url_codec.hpp"

namespace morvik::sandbox::buyaccs {

using http::HttpResponse;
using nlohmann::json;
using store::Connection;

namespace {

// Secret-store name of the API key; the key is drawn on first start and reused afterwards.
constexpr const char* kKeySecret = "sandboxBuyaccs.apiKey";
// Settings keys for the counterpart's switchable state; they are read per request, so a control
// change takes effect on the next call.
constexpr const char* kModeKey = "sandbox_buyaccs_mode";
constexpr const char* kDelayKey = "sandbox_buyaccs_delay_ms";
constexpr const char* kFailNextKey = "sandbox_buyaccs_fail_next";
constexpr const char* kBalanceKey = "sandbox_buyaccs_balance_cents";
constexpr std::int64_t kStartBalanceCents = 50000;
// Goods per page; page n skips (n - 1) * 20 rows, so page 3 starts at offset 40.
constexpr std::int64_t kPageSize = 20;

// Prefix of every guarded route; the order lookup also relies on its length to cut the order
// number out of the path.
const std::string kApi = std::string(kMountPath) + "/api/v1";

// One top-level category with its subcategories as (id, name) pairs; alias is stored as given.
struct SeedCategory {
  std::int64_t id;
  const char* name;
  const char* alias;
  std::vector<std::pair<std::int64_t, const char*>> subcategories;
};

// The demo shop's platforms as the supplier files them.
const std::vector<SeedCategory> kCategories = {
    {19, "Telegram", "telegram tg", {{1, "Fresh"}, {2, "Aged"}}},
    {21, "Instagram", "instagram ig", {{1, "PVA"}, {2, "Aged"}}},
    {23, "Twitter / X", "twitter x", {{1, "Aged"}, {2, "Fresh"}}},
    {25, "Facebook", "facebook fb", {{1, "Aged"}, {2, "With friends"}}},
    {27, "Reddit", "reddit", {{1, "Aged"}}},
    {29, "VK", "vk vkontakte", {{1, "PVA"}}},
    {33, "Gmail", "gmail google", {{1, "Fresh"}, {2, "Aged"}}},
    {70, "Steam", "steam games", {}},
};

// One catalogue item with its price in cents; min_count is the smallest order the purchase route
// accepts.
struct SeedGoods {
  std::int64_t id, category, subcategory;  // subcategory 0: none
  const char* title;
  std::int64_t price_cents, stock;
  double reject_rate;
  std::int64_t min_count;
};

// Item 1008 starts with no stock and item 1004 sells only in lots of at least 10, so both refusal
// paths can be reached without the control route.
const std::vector<SeedGoods> kGoods = {
    {1001, 19, 1, "Telegram fresh account, +1 number, session+json", 120, 40, 0, 1},
    {1002, 19, 2, "Telegram aged 2022, tdata", 350, 12, 1.5, 1},
    {1003, 21, 1, "Instagram PVA, email verified, 2FA", 90, 60, 2.0, 1},
    {1004, 21, 1, "Instagram PVA bulk pack", 40, 500, 4.5, 10},
    {1005, 21, 2, "Instagram aged 2019, 50+ posts", 600, 5, 0, 1},
    {1006, 23, 1, "Twitter aged 2015, with followers", 450, 8, 0.8, 1},
    {1007, 25, 1, "Facebook aged 2018, marketplace on", 300, 20, 3.2, 1},
    {1008, 25, 2, "Facebook with 100+ friends", 520, 0, 0, 1},
    {1009, 27, 1, "Reddit aged, 1k karma", 280, 15, 0, 1},
    {1010, 29, 1, "VK PVA, Russian number", 75, 80, 1.1, 1},
    {1011, 33, 1, "Gmail fresh, US IP", 60, 120, 0.5, 1},
    {1012, 70, 0, "Steam account with $5 spent", 410, 9, 0, 1},
};

// Reads an integer setting and falls back when the key is absent or holds any other JSON type,
// such as a string or a fraction.
std::int64_t setting_integer(const store::SettingsStore& settings, const char* key, std::int64_t fallback) {
  auto value = settings.get(key);
  return value && value->is_number_integer() ? value->get<std::int64_t>() : fallback;
}

// Same for text settings; the mode uses it with normal as the default.
std::string setting_text(const store::SettingsStore& settings, const char* key, const char* fallback) {
  auto value = settings.get(key);
  return value && value->is_string() ? value->get<std::string>() : fallback;
}

// Success envelope {success: true, data: ...} with status 200.
HttpResponse ok(const json& data) {
  return HttpResponse::json(200, {{"success", true}, {"data", data}});
}

// Failure envelope carrying a machine code and a human message beside the HTTP status.
HttpResponse refusal(int status, const char* code, const std::string& message) {
  return HttpResponse::json(status, {{"success", false}, {"error", {{"code", code}, {"message", message}}}});
}

// Formats cents as dollars with two decimals by padding a one-digit remainder: 12345 gives 123.45,
// 5 gives 0.05 and 100 gives 1.00.
std::string money(std::int64_t cents) {
  std::string fraction = std::to_string(cents % 100);
  return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

// Builds the base URL from the request's Host header, so download links point back at the address
// the caller used.
std::string own_origin(const http::HttpRequest& request) {
  return "http://" + std::string(request.header("host"));
}

}  // namespace

// Reuses the stored key or draws one as ba_ plus 40 characters of a random token, then seeds the
// catalogue in one write only while the category table is empty, so restarts keep changed stock.
BuyAccsCounterpart::BuyAccsCounterpart(store::Database& db, store::SecretStore& secrets) : db_(db) {
  auto stored = secrets.get(kKeySecret);
  if (!stored) {
    stored = "ba_" + staff::crypto::random_token().substr(0, 40);
    secrets.put(kKeySecret, *stored);
  }
  api_key_ = *stored;
  db_.write([](Connection& c) {
    auto count = c.prepare("SELECT COUNT(*) FROM sandbox_buyaccs_categories");
    count.step();
    // Any existing category row means the seed already ran; the goods table is not checked
    // separately.
    if (count.integer(0) > 0) return;
    for (const auto& category : kCategories) {
      c.prepare("INSERT INTO sandbox_buyaccs_categories (id, parent_id, name, alias) VALUES (?1, 0, ?2, ?3)")
          .bind(1, category.id)
          .bind(2, category.name)
          .bind(3, category.alias)
          .run();
      // Subcategory rows carry their top-level category's id as parent_id, while top-level rows
      // use parent_id 0.
      for (const auto& [id, name] : category.subcategories)
        c.prepare("INSERT INTO sandbox_buyaccs_categories (id, parent_id, name) VALUES (?1, ?2, ?3)")
            .bind(1, id)
            .bind(2, category.id)
            .bind(3, name)
            .run();
    }
    // Subcategory 0 is bound as NULL, so the item belongs to no subcategory.
    for (const auto& goods : kGoods)
      c.prepare(
           "INSERT INTO sandbox_buyaccs_goods (id, category_id, subcategory_id, title, price_cents, stock, "
           "reject_rate, min_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
          .bind(1, goods.id)
          .bind(2, goods.category)
          .bind(3, goods.subcategory ? std::optional(goods.subcategory) : std::nullopt)
          .bind(4, goods.title)
          .bind(5, goods.price_cents)
          .bind(6, goods.stock)
          .bind(7, goods.reject_rate)
          .bind(8, goods.min_count)
          .run();
  });
}

// Registers the guarded API routes and the unguarded control route that tests use to change the
// counterpart's behaviour.
void BuyAccsCounterpart::add_routes(http::Router& router) {
  using access::Access;
  // Every API call passes here first: the switched-on failure, then the key.
  auto guarded = [this](auto handler) {
    return [this, handler](const http::Call& call) -> HttpResponse {
      store::SettingsStore settings(db_);
      const std::string mode = setting_text(settings, kModeKey, "normal");
      // The mode is checked before the key, so fail and garbage modes answer even callers with a
      // wrong key.
      if (mode == "fail") return refusal(503, "unavailable", "service temporarily unavailable");
      // Garbage mode answers 200 with an HTML body, so a client that trusts the status must still
      // fail to parse JSON.
      if (mode == "garbage") {
        HttpResponse response;
        response.status = 200;
        response.body = "<html><body>Bad gateway</body></html>";
        response.set_header("Content-Type", "text/html");
        return response;
      }
      // Any value other than the drawn key gets 401 in the error envelope.
      if (call.request.header("x-api-key") != api_key_)
        return refusal(401, "invalid_api_key", "Invalid API key");
      return handler(call);
    };
  };

  // Balance is read fresh on each call, so a control change or a purchase shows at once.
  router.add({"GET", kApi + "/balance", Access::Public}, guarded([this](const http::Call&) {
               store::SettingsStore settings(db_);
               return ok({{"balance", money(setting_integer(settings, kBalanceKey, kStartBalanceCents))},
                          {"currency", "USD"}});
             }));

  router.add(
      {"GET", kApi + "/categories", Access::Public}, guarded([this](const http::Call&) {
        // Top-level categories in id order, each with its subcategories fetched by a second
        // statement per row.
        return db_.read([](Connection& c) {
          json list = json::array();
          auto top = c.prepare(
              "SELECT id, name, alias FROM sandbox_buyaccs_categories WHERE parent_id = 0 ORDER BY id");
          while (top.step()) {
            json subs = json::array();
            auto sub =
                c.prepare("SELECT id, name FROM sandbox_buyaccs_categories WHERE parent_id = ?1 ORDER BY id");
            sub.bind(1, top.integer(0));
            while (sub.step()) subs.push_back({{"id", sub.integer(0)}, {"name", sub.text(1)}});
            list.push_back({{"id", top.integer(0)},
                            {"name", top.text(1)},
                            {"alias", top.text(2)},
                            {"subcategories", subs}});
          }
          return ok(list);
        });
      }));

  router.add(
      {"GET", kApi + "/goods", Access::Public}, guarded([this](const http::Call& call) {
        // Parses a query parameter as a non-negative integer. An absent or empty value, a
        // non-digit or more than 9 characters gives nullopt, which keeps stoll far from overflow;
        // both -1 and 12a are rejected.
        auto number = [&](const char* name) -> std::optional<std::int64_t> {
          auto text = url::query_value(call.request.query, name);
          if (!text || text->empty() || text->size() > 9) return std::nullopt;
          for (char ch : *text)
            if (ch < '0' || ch > '9') return std::nullopt;
          return std::stoll(*text);
        };
        auto category = number("category_id");
        if (!category) return refusal(400, "bad_request", "category_id is required");
        // A missing subcategory binds as NULL, and the ?2 IS NULL test then lets every subcategory
        // through.
        auto subcategory = number("subcategory_id");
        // Page defaults to 1 and a 0 is raised to 1, so the offset is never negative.
        const std::int64_t page = std::max<std::int64_t>(1, number("page").value_or(1));
        return db_.read([&](Connection& c) {
          // The window count reports how many rows match before LIMIT, so one query gives both the
          // page and the total.
          auto rows = c.prepare(
              "SELECT id, title, price_cents, stock, reject_rate, min_count, COUNT(*) OVER () "
              "FROM sandbox_buyaccs_goods WHERE category_id = ?1 AND (?2 IS NULL OR subcategory_id = ?2) "
              "ORDER BY id LIMIT ?3 OFFSET ?4");
          rows.bind(1, *category).bind(2, subcategory).bind(3, kPageSize).bind(4, (page - 1) * kPageSize);
          json items = json::array();
          std::int64_t total = 0;
          while (rows.step()) {
            // Every row carries the same total; a page past the end has no rows, leaving total 0
            // and pages 1.
            total = rows.integer(6);
            items.push_back({{"id", rows.integer(0)},
                             {"title", rows.text(1)},
                             {"price", money(rows.integer(2))},
                             {"stock", rows.integer(3)},
                             {"reject_rate", rows.real(4)},
                             {"min_count", rows.integer(5)},
                             {"url", "https://buy-accs.net/goods/" + std::to_string(rows.integer(0))}});
          }
          // pages rounds up: 25 matches give (25 + 19) / 20 = 2, and none give 1.
          return ok({{"items", items},
                     {"page", page},
                     {"pages", std::max<std::int64_t>(1, (total + kPageSize - 1) / kPageSize)}});
        });
      }));

  router.add(
      {"POST", kApi + "/orders", Access::Public, http::Body::json}, guarded([this](const http::Call& call) {
        const json& body = call.body.value();
        if (!body.is_object() || !body.contains("goods_id") || !body["goods_id"].is_number_integer() ||
            !body.contains("count") || !body["count"].is_number_integer())
          return refusal(400, "bad_request", "goods_id and count are required");
        const auto goods_id = body["goods_id"].get<std::int64_t>();
        const auto count = body["count"].get<std::int64_t>();
        // count is bounded before the database is touched.
        if (count < 1 || count > 1000) return refusal(400, "bad_request", "count must be 1..1000");
        // The lookups, checks, debit, stock update and order insert all run in this one write
        // call; every refusal returns before anything is written.
        return db_.write([&](Connection& c) -> HttpResponse {
          auto goods = c.prepare(
              "SELECT title, price_cents, stock, min_count FROM sandbox_buyaccs_goods WHERE id = ?1");
          goods.bind(1, goods_id);
          if (!goods.step()) return refusal(404, "not_found", "goods not found");
          const auto price = goods.integer(1), stock = goods.integer(2), min_count = goods.integer(3);
          // min_count is checked before stock: 5 of item 1004 is refused for its minimum of 10
          // although 500 are in stock.
          if (count < min_count)
            return refusal(400, "min_count", "minimum order is " + std::to_string(min_count));
          // Refuses with 409 and the remaining stock when the order exceeds it; item 1008 refuses
          // any count.
          if (stock < count)
            return refusal(409, "out_of_stock", "not enough stock (" + std::to_string(stock) + " left)");
          // For example, 10 of item 1004 at 40 cents cost 400 cents, shown as 4.00.
          const std::int64_t total = price * count;
          // The counterpart's state lives in the settings table; read on
          // this connection, one statement at a time.
          auto setting = [&c](const char* key) -> nlohmann::json {
            auto row = c.prepare("SELECT value FROM settings WHERE key = ?1");
            row.bind(1, key);
            return row.step() ? store::SettingsStore::value_of_text(row.text(0)) : nlohmann::json();
          };
          auto number = [&](const char* key, std::int64_t fallback) {
            json value = setting(key);
            return value.is_number() ? value.get<std::int64_t>() : fallback;
          };
          std::int64_t balance = number(kBalanceKey, kStartBalanceCents);
          // Balance is checked before the fail flag, so even a failing order needs enough balance
          // to be attempted.
          if (balance < total) return refusal(402, "insufficient_balance", "insufficient balance");
          // Only a stored JSON true counts; a missing key reads as null and fails the comparison.
          const bool fail = setting(kFailNextKey) == true;
          const std::int64_t delay = number(kDelayKey, 0);
          const auto now = store::now_ms();
          // Order number is BA, the current milliseconds and six random characters, well under the
          // 64-character limit the lookup enforces.
          const std::string order_no =
              "BA" + std::to_string(now) + staff::crypto::random_token().substr(0, 6);
          json lines = json::array();
          // A failed order debits nothing, keeps stock and has no lines, but is still recorded and
          // answered with status failed.
          if (!fail) {
            balance -= total;
            c.prepare("UPDATE sandbox_buyaccs_goods SET stock = stock - ?1 WHERE id = ?2")
                .bind(1, count)
                .bind(2, goods_id)
                .run();
            // One made-up credential line per unit, ba<goods>_<tag>@mail.test:Pw<tag>, with the
            // same 10 random characters in both halves.
            for (std::int64_t i = 0; i < count; ++i) {
              const std::string tag = staff::crypto::random_token().substr(0, 10);
              lines.push_back("ba" + std::to_string(goods_id) + "_" + tag + "@mail.test:" + "Pw" + tag);
            }
          }
          // Upserts a settings row as JSON text, stamped with the order's time.
          auto write_setting = [&](const char* key, const std::string& value) {
            c.prepare(
                 "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
                .bind(1, key)
                .bind(2, value)
                .bind(3, now)
                .run();
          };
          // The balance is written back even when unchanged, and the fail flag is cleared after
          // every purchase that gets past the checks, so failNextOrder affects only the next such
          // order.
          write_setting(kBalanceKey, json(balance).dump());
          write_setting(kFailNextKey, json(false).dump());
          // ready_at is now plus the stored delay, so with no delay the file can be downloaded at
          // once.
          c.prepare(
               "INSERT INTO sandbox_buyaccs_orders (order_no, goods_id, count, total_cents, status, "
               "ready_at, lines, "
               "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
              .bind(1, order_no)
              .bind(2, goods_id)
              .bind(3, count)
              .bind(4, fail ? 0 : total)
              .bind(5, fail ? "failed" : "paid")
              .bind(6, now + delay)
              .bind(7, lines.dump())
              .bind(8, now)
              .run();
          // Reports the balance after the debit: 500.00 less 4.00 leaves 496.00.
          return ok({{"order_id", order_no},
                     {"status", fail ? "failed" : "paid"},
                     {"total_price", money(fail ? 0 : total)},
                     {"balance", money(balance)}});
        });
      }));

  // GET .../orders/<no> and .../orders/<no>/download
  router.add(
      {"GET", kApi + "/orders/", Access::Public, http::Body::none, true},
      guarded([this](const http::Call& call) {
        // Skips the API prefix and the 8 characters of /orders/; a trailing /download (9
        // characters) selects the file instead of the status.
        std::string rest = call.request.path.substr(kApi.size() + 8);
        const bool download = rest.ends_with("/download");
        if (download) rest.resize(rest.size() - 9);
        // Empty or over-long numbers and any further path segment get the same 404 as an unknown
        // order.
        if (rest.empty() || rest.size() > 64 || rest.find('/') != std::string::npos)
          return refusal(404, "not_found", "order not found");
        return db_.read([&](Connection& c) {
          auto row =
              c.prepare("SELECT status, ready_at, lines FROM sandbox_buyaccs_orders WHERE order_no = ?1");
          row.bind(1, rest);
          if (!row.step()) return refusal(404, "not_found", "order not found");
          // Ready only when paid and the delay has passed; a failed order never becomes ready.
          const bool ready = row.text(0) == "paid" && store::now_ms() >= row.integer(1);
          if (download) {
            if (!ready) return refusal(409, "not_ready", "file is not ready yet");
            return ok({{"lines", json::parse(row.text(2))}});
          }
          // Status reads completed once ready, else the stored paid or failed; download_url stays
          // null until ready.
          json data = {{"order_id", rest}, {"status", ready ? "completed" : row.text(0)}};
          data["download_url"] =
              ready ? json(own_origin(call.request) + kApi + "/orders/" + rest + "/download") : json(nullptr);
          return ok(data);
        });
      }));

  // Control route, outside the guard, so it works in every mode without a key; each field present
  // is applied on its own and absent fields are left as they are.
  router.add({"POST", std::string(kMountPath) + "/control", Access::Public, http::Body::json},
             [this](const http::Call& call) {
               const input::Input& in = call.body;
               store::SettingsStore settings(db_);
               // The mode must be one of the three known values before it is stored.
               if (auto mode = in.optional_text("mode", 16)) {
                 if (*mode != "normal" && *mode != "fail" && *mode != "garbage")
                   return HttpResponse::error(400, "mode is normal, fail or garbage");
                 settings.put(kModeKey, *mode);
               }
               // Delay is capped at one day in milliseconds.
               if (auto delay = in.optional_integer("deliveryDelayMs", 0, 86'400'000))
                 settings.put(kDelayKey, *delay);
               if (auto fail = in.optional_boolean("failNextOrder")) settings.put(kFailNextKey, *fail);
               // Balance arrives in dollars and is stored in cents, rounding half up: 12.5 becomes
               // 1250.
               if (auto balance = in.optional_number("balance", 0, 1'000'000))
                 settings.put(kBalanceKey, static_cast<std::int64_t>(*balance * 100 + 0.5));
               // Makes every existing order ready at once; later orders still get the stored
               // delay.
               if (in.optional_boolean("deliverNow").value_or(false))
                 db_.write([](Connection& c) { c.exec("UPDATE sandbox_buyaccs_orders SET ready_at = 0"); });
               // Stock is read only when goodsId is given; an id with no goods row updates
               // nothing.
               if (auto goods = in.optional_integer("goodsId", 1, 1'000'000'000)) {
                 const auto stock = in.integer("stock", 0, 1'000'000);
                 db_.write([&](Connection& c) {
                   c.prepare("UPDATE sandbox_buyaccs_goods SET stock = ?1 WHERE id = ?2")
                       .bind(1, stock)
                       .bind(2, *goods)
                       .run();
                 });
               }
               return HttpResponse::json(200, {{"ok", true}});
             });
}

}  // namespace morvik::sandbox::buyaccs
