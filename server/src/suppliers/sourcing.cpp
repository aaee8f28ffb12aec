/*
 * Finds and buys the supplier items behind a storefront variant, and queues restock purchases for
 * pools that run low. sourcing_members turns a variant id into its members in primary order.
 * DirectSourcing::purchase tries each member under its own savepoint inside the caller's
 * transaction, stopping at the first that delivers the full quantity. Restocker::after_sale runs
 * inside a sale's transaction, opens a request in supplier_restocks and pokes the worker that
 * start launches. place_open later buys each open request outside any transaction and records the
 * outcome, while mutex_ guards stopping_ and poked_, which the worker and after_sale share.
 */
#include "suppliers/sourcing.hpp"

#include "store/catalogue_store.hpp"
#include "util/log.hpp"

namespace morvik::suppliers {

using store::Connection;

std::vector<SourcingMember> sourcing_members(Connection& c, std::string_view variant_external_id) {
  std::vector<SourcingMember> list;
  // Only ids of the form "a-<item id>" name supplier items; any other id gives an empty list,
  // which purchase treats as a variant of the shop's own.
  if (!variant_external_id.starts_with("a-")) return list;
  // The subquery finds the logical variant holding the item (for "a-17", the member whose
  // external_id is 17); the outer query lists that variant's active items by position, then id, so
  // the primary comes first.
  auto stmt = c.prepare(
      "SELECT i.id, i.supplier_code, i.supplier_ref FROM supplier_items i "
      "JOIN logical_variant_members m ON m.external_id = i.id "
      "WHERE m.lv_id = (SELECT lv_id FROM logical_variant_members WHERE 'a-' || external_id = ?1) "
      "AND i.active = 1 ORDER BY m.position, i.id");
  stmt.bind(1, variant_external_id);
  while (stmt.step()) list.push_back({stmt.integer(0), stmt.text(1), stmt.optional_text(2)});
  // With no active member found, fall back to the item itself, looked up by id alone.
  if (!list.empty()) return list;
  auto alone = c.prepare("SELECT id, supplier_code, supplier_ref FROM supplier_items WHERE 'a-' || id = ?1");
  alone.bind(1, variant_external_id);
  if (alone.step()) list.push_back({alone.integer(0), alone.text(1), alone.optional_text(2)});
  return list;
}

std::vector<std::string> DirectSourcing::purchase(Connection& c, const store::Order& order) {
  // A missing variant id becomes "", which fails the prefix test and gives no members.
  auto members = sourcing_members(c, order.variant_external_id.value_or(""));
  // A variant of the shop's own: the one supplier it names.
  if (members.empty()) members.push_back({0, "", std::nullopt});
  std::string reasons;
  for (const auto& member : members) {
    // Each attempt is a savepoint nested in the caller's transaction, so one member's partial
    // writes can be undone without losing the caller's earlier work.
    c.exec("SAVEPOINT member_purchase");
    try {
      auto credentials = members_.buy(c, order, member);
      // A short delivery counts as a failure: ordering 3 and receiving 2 throws "delivered 2 of
      // 3", and the next member is tried.
      if (credentials.size() != static_cast<std::size_t>(order.quantity))
        throw orders::SupplierError("delivered " + std::to_string(credentials.size()) + " of " +
                                    std::to_string(order.quantity));
      c.exec("RELEASE member_purchase");
      return credentials;
    } catch (const std::exception& e) {
      // ROLLBACK TO undoes the attempt but leaves the savepoint open; the RELEASE after it removes
      // it, so the next member's savepoint is not nested inside this one.
      c.exec("ROLLBACK TO member_purchase");
      c.exec("RELEASE member_purchase");
      log::warn("sourcing.member_failed",
                "order=" + log::redact_order(order.order_id) + " supplier=" + member.supplier_code +
                    " item=" + std::to_string(member.item_id) + " reason=\"" + e.what() + "\"");
      // Reasons gather as "code: reason; code: reason" for the final error.
      reasons += (reasons.empty() ? "" : "; ") + member.supplier_code + ": " + e.what();
    }
  }
  // Reached only when every member threw; each attempt was rolled back, so the caller's
  // transaction is as it was before the loop.
  throw orders::SupplierError("every member failed (" + reasons + ")");
}

// ---------------------------------------------------------- restocking ----

namespace {

// The supplier to ask, with the subcategory's restock threshold and the quantity to buy.
struct RestockRule {
  std::string supplier_code;
  std::optional<std::string> supplier_ref;
  std::int64_t threshold = 0, quantity = 0;
};

// The rule of the pool's primary item's subcategory; none when it does not restock.
std::optional<RestockRule> restock_rule(Connection& c, std::string_view pool_key) {
  // The LEFT JOIN keeps items in no logical variant, which match by their own pool_key; items in
  // one also match "lv/<lv_id>". Only active items whose subcategory has auto_restock set and a
  // positive quantity qualify, and the lowest position (0 when none), then the lowest id, is
  // taken.
  auto stmt = c.prepare(
      "SELECT i.supplier_code, i.supplier_ref, s.restock_threshold, s.restock_qty FROM supplier_items i "
      "LEFT JOIN logical_variant_members m ON m.external_id = i.id "
      "JOIN platform_categories c ON c.code = i.category "
      "JOIN platform_subcategories s ON s.category_id = c.id AND s.code = i.subcategory "
      "WHERE s.auto_restock = 1 AND s.restock_qty > 0 AND i.active = 1 AND "
      "(('lv/' || m.lv_id) = ?1 OR i.pool_key = ?1) ORDER BY COALESCE(m.position, 0), i.id LIMIT 1");
  stmt.bind(1, pool_key);
  if (!stmt.step()) return std::nullopt;
  return RestockRule{stmt.text(0), stmt.optional_text(1), stmt.integer(2), stmt.integer(3)};
}

}  // namespace

Restocker::~Restocker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // joinable() is false when start was never called.
  if (worker_.joinable()) worker_.join();
}

void Restocker::after_sale(Connection& c, std::string_view pool_key) {
  // An empty pool key means the sale came from no pool, so there is nothing to restock.
  if (pool_key.empty()) return;
  auto rule = restock_rule(c, pool_key);
  if (!rule) return;
  const std::int64_t left = store::CatalogueStore::unsold(c, pool_key);
  // With threshold 5: 6 left marks earlier placed requests done, while 5 or fewer asks for a
  // restock.
  if (left > rule->threshold) {
    // Refilled since the last request: the next fall asks again.
    c.prepare("UPDATE supplier_restocks SET state = 'done' WHERE pool_key = ?1 AND state = 'placed'")
        .bind(1, pool_key)
        .run();
    return;
  }
  c.prepare(
       "INSERT OR IGNORE INTO supplier_restocks (pool_key, supplier_code, supplier_ref, quantity, state, "
       "created_at) VALUES (?1, ?2, ?3, ?4, 'open', ?5)")
      .bind(1, pool_key)
      .bind(2, rule->supplier_code)
      .bind(3, rule->supplier_ref)
      .bind(4, rule->quantity)
      .bind(5, store::now_ms())
      .run();
  // INSERT OR IGNORE leaves changes() at 0 when the row is refused, so the log and wake-up below
  // happen only for a newly opened request.
  if (c.changes() == 1) {
    log::info("restock.asked", "pool=" + std::string(pool_key) + " left=" + std::to_string(left));
    {
      std::lock_guard lock(mutex_);
      poked_ = true;
    }
    wake_.notify_all();
  }
}

int Restocker::place_open() {
  // One placer at a time, so no request is placed twice.
  static std::mutex placing;
  // placing is a function-local static, so it is shared by every Restocker, not only this one.
  std::lock_guard guard(placing);
  // The open list is taken in one read, and each buy_ then runs with no write held open.
  auto open = db_.read([](Connection& c) {
    std::vector<RestockRequest> list;
    auto stmt = c.prepare(
        "SELECT id, pool_key, COALESCE(supplier_code, ''), supplier_ref, quantity FROM supplier_restocks "
        "WHERE state = 'open' ORDER BY id");
    while (stmt.step())
      list.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.optional_text(3), stmt.integer(4)});
    return list;
  });
  int placed = 0;
  for (const auto& request : open) {
    // A request leaves 'open' whichever way buy_ ends, so a failed one is not picked up again
    // here.
    std::string state = "placed", detail;
    try {
      detail = buy_(request);
      ++placed;
    } catch (const std::exception& e) {
      state = "failed";
      detail = e.what();
      log::warn("restock.failed", "pool=" + request.pool_key + " reason=\"" + detail + "\"");
    }
    db_.write([&](Connection& c) {
      c.prepare("UPDATE supplier_restocks SET state = ?2, detail = ?3, placed_at = ?4 WHERE id = ?1")
          .bind(1, request.id)
          .bind(2, state)
          .bind(3, detail.substr(0, 500))
          .bind(4, store::now_ms())
          .run();
    });
  }
  // Counts only the purchases buy_ completed without throwing.
  return placed;
}

void Restocker::start(std::chrono::milliseconds interval) {
  worker_ = std::thread([this, interval] {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      // wait_for returns on stop, on a poke, or when interval passes; in the last case place_open
      // still runs, so open requests are looked at every interval.
      wake_.wait_for(lock, interval, [&] { return stopping_ || poked_; });
      if (stopping_) break;
      // Cleared before unlocking: a poke arriving during place_open sets it again and triggers
      // another pass.
      poked_ = false;
      // The lock is released while placing, so after_sale and the destructor do not wait on a
      // purchase.
      lock.unlock();
      try {
        place_open();
      } catch (const std::exception& e) {
        log::error("restock.worker", std::string("reason=\"") + e.what() + "\"");
      }
      lock.lock();
    }
  });
}

}  // namespace morvik::suppliers
