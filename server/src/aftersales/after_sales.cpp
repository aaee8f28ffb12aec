/*
 * Implements the staff after-sales service: a paged order search that attaches each order's
 * supplier number and reissue history, reissues that take new credentials from the kami pool or
 * buy them from the supplier, resends of the credentials mail, and reconciliation of direct
 * orders' sale totals against procurement costs. Every operation runs inside one db_ read or write
 * callback, so a reissue's credential claim, queued mail and reissues row commit together or not
 * at all. The reissues rows written by reissue() are read back by records_of() for listings and by
 * resend(). record_procurement() fills direct_procurements, which reissue(), reconcile() and
 * reconcile_detail() read.
 */
#include "aftersales/after_sales.hpp"

#include "orders/order_wording.hpp"
#include "shop/money.hpp"
#include "store/catalogue_store.hpp"
#include "util/log.hpp"

namespace morvik::aftersales {

using store::Connection;

namespace {

// Wording::in fills the braced placeholders with the order's locale; the subject needs only
// {order}, the text also {item} and {credentials}.
constexpr shop::Wording reissue_subject{"您的订单 {order} 补发的卡密",
                                        "Replacement credentials for order {order}"};
constexpr shop::Wording reissue_text{
    "您好,\n\n我们为订单 {order}({item})补发了以下卡密 / 账号:\n\n{credentials}\n\n如有问题请联系客服。",
    "Hello,\n\nWe have sent replacement credentials for order {order} ({item}):\n\n{credentials}\n\nPlease "
    "contact support if anything is wrong."};

// Joins with newlines and no trailing one, e.g. {"a","b"} gives "a\nb". Because the separator
// depends on out still being empty, leading empty lines vanish: {"","b"} gives just "b".
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// Uses the English title only when the locale is not zh and title_en is present and non-empty;
// otherwise falls back to the stored title.
std::string title_for(const store::Order& order) {
  return order.locale != shop::Locale::zh && order.title_en && !order.title_en->empty() ? *order.title_en
                                                                                        : order.title;
}

// Reads every reissue of one order, oldest first by id. The brace list follows ReissueRecord's
// field order, so the operator column lands in operator_email; a column added here must go in at
// the same position in the struct.
std::vector<ReissueRecord> records_of(Connection& c, const std::string& order_id) {
  auto stmt = c.prepare(
      "SELECT id, order_id, status, source, operator, num, created_at, note, error, kami, reissue_order_id, "
      "accs_note FROM reissues WHERE order_id = ?1 ORDER BY id");
  stmt.bind(1, order_id);
  std::vector<ReissueRecord> list;
  while (stmt.step())
    list.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.integer(5),
                    stmt.integer(6), stmt.optional_text(7), stmt.optional_text(8), stmt.optional_text(9),
                    stmt.optional_text(10), stmt.optional_text(11)});
  return list;
}

// Empty both when the order row is missing and when its supplier_order_no is NULL.
std::optional<std::string> supplier_order_no_of(Connection& c, std::string_view order_id) {
  auto stmt = c.prepare("SELECT supplier_order_no FROM orders WHERE order_id = ?1");
  stmt.bind(1, order_id);
  return stmt.step() ? stmt.optional_text(0) : std::nullopt;
}

}  // namespace

// supplier_ may be null; reissue() then records a failed reissue for direct orders instead of
// buying. reissue() and resend() read clock_ once each, so every row and mail of one call shares
// one timestamp.
AfterSales::AfterSales(store::Database& db, store::SettingsStore& settings, mail::Mailer& mailer,
                       orders::Supplier* supplier, Clock clock)
    : db_(db), settings_(settings), mailer_(mailer), supplier_(supplier), clock_(std::move(clock)) {}

// ---------------------------------------------------------------- list ----

OrderPage AfterSales::orders(const OrderFilter& f) const {
  // One statement per combination of filters, so each can use its index.
  std::string sql = "SELECT o.order_id FROM orders o";
  if (f.category) sql += " JOIN products p ON p.id = o.product_id";
  // Keyset paging: only rows with id below before_id, newest first; without before_id, INT64_MAX
  // starts from the newest order. Each filter keeps its own fixed parameter number, so the binds
  // below line up whether or not the other filters appear.
  sql += " WHERE o.id < ?1";
  if (f.email) sql += " AND o.email = ?2";
  if (f.order_id) sql += " AND o.order_id = ?3";
  if (f.category) sql += " AND p.category = ?4";
  if (f.subcategory) sql += " AND o.product_type = ?5";
  if (f.refund_due) sql += " AND o.refund_due = 1";
  sql += " ORDER BY o.id DESC LIMIT ?6";
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(sql.c_str());
    stmt.bind(1, f.before_id.value_or(INT64_MAX));
    if (f.email) stmt.bind(2, *f.email);
    if (f.order_id) stmt.bind(3, *f.order_id);
    if (f.category) stmt.bind(4, *f.category);
    if (f.subcategory) stmt.bind(5, *f.subcategory);
    // One row more than asked for is fetched only to learn whether another page exists and is
    // dropped below, e.g. limit 20 fetches up to 21 ids and a 21st sets has_more.
    stmt.bind(6, f.limit + 1);
    std::vector<std::string> ids;
    while (stmt.step()) ids.push_back(stmt.text(0));
    OrderPage page;
    page.has_more = ids.size() > static_cast<std::size_t>(f.limit);
    if (page.has_more) ids.pop_back();
    for (const auto& id : ids) {
      auto order = store::OrdersStore::find(c, id);
      // An id whose order find() does not return is skipped, so a page can hold fewer than limit
      // rows even when has_more is true.
      if (!order) continue;
      // Each row costs two further queries on the same connection, one for the supplier number and
      // one for the reissue history.
      page.rows.push_back({std::move(*order), supplier_order_no_of(c, id), records_of(c, id)});
    }
    return page;
  });
}

// ------------------------------------------------------------- reissue ----

ReissueOutcome AfterSales::reissue(const ReissueRequest& r) {
  // Checked before any transaction opens, so an out-of-range count writes nothing and uses up no
  // idempotency key.
  if (r.num < 1 || r.num > kMaxReissue) throw AfterSalesError(400, "补发数量需在 1 到 100 之间");
  const std::int64_t now = clock_();
  auto outcome = db_.write([&](Connection& c) -> ReissueOutcome {
    // A request seen before answers what it did then.
    auto seen = c.prepare("SELECT order_id, status, error FROM reissues WHERE idempotency_key = ?1");
    seen.bind(1, r.idempotency_key);
    if (seen.step()) {
      // A key reused for another order is refused rather than replayed. Failed attempts are stored
      // under their key too, so retrying a failed reissue with the same key only returns the
      // stored failure; a fresh attempt needs a new key.
      if (seen.text(0) != r.order_id) throw AfterSalesError(409, "该请求编号已用于其他订单");
      // Rebuilds the outcome from the stored row: ok when its status was delivered, its stored
      // error, and repeated set so the caller skips the log line.
      return {seen.text(1) == "delivered", seen.optional_text(2), true};
    }
    auto order = store::OrdersStore::find(c, r.order_id);
    if (!order) throw AfterSalesError(404, "订单不存在");
    // Only paid orders can be reissued; this check follows the key lookup, so a repeated key still
    // answers even if the order's status has changed since.
    if (order->status != store::order_status::paid) throw AfterSalesError(409, "订单未付款,不能补发");

    ReissueRecord record;
    record.num = r.num;
    std::vector<std::string> credentials;
    // Direct orders buy num units from the supplier; every other sourcing mode claims them from
    // the order's kami pool.
    if (order->sourcing_mode == "direct") {
      record.source = "accs_direct";
      if (!supplier_) {
        record.error = "未配置供应商,无法直连采购";
      } else {
        // A copy with quantity set to num, so the purchase is for the reissued units and not the
        // original quantity, while the loaded order keeps its own.
        store::Order unit_order = *order;
        unit_order.quantity = r.num;
        try {
          credentials = supplier_->purchase(c, unit_order);
          // A short delivery is handled like a supplier failure: the credentials received are
          // discarded and the reissue is recorded as failed, e.g. 3 received for num 5 gives an
          // error ending in 3 / 5.
          if (credentials.size() != static_cast<std::size_t>(r.num))
            throw orders::SupplierError("供应商只交付了 " + std::to_string(credentials.size()) + " / " +
                                        std::to_string(r.num));
          // The newest direct_procurements row of the order supplies this reissue's supplier
          // number; when there is none, reissue_order_id stays empty.
          auto latest = c.prepare(
              "SELECT supplier_order_no FROM direct_procurements WHERE order_id = ?1 ORDER BY id DESC LIMIT "
              "1");
          latest.bind(1, order->order_id);
          if (latest.step()) record.reissue_order_id = latest.text(0);
        } catch (const orders::SupplierError& e) {
          // Cleared so no credentials reach the mail or the kami column of a failed record.
          credentials.clear();
          record.error = std::string("供应商采购失败:") + e.what();
        } catch (const store::OutOfStock&) {
          credentials.clear();
          record.error = "供应商库存不足:需要 " + std::to_string(r.num);
        }
      }
    } else {
      record.source = "kami_pool";
      // A missing pool_key is passed on as an empty string.
      const std::string pool = order->pool_key.value_or("");
      try {
        credentials = store::CatalogueStore::claim_credentials(c, pool, r.num, order->order_id);
      } catch (const store::OutOfStock&) {
        // Nothing partial: staff may ask again for what is left.
        record.error = "库存不足:需要 " + std::to_string(r.num) + ",仅剩 " +
                       std::to_string(store::CatalogueStore::unsold(c, pool));
      }
    }
    // The error field alone decides the status, so every failing branch above must set it.
    record.status = record.error ? "failed" : "delivered";
    if (!record.error) {
      // Credentials are stored one per line in kami; resend() later joins these stored blocks into
      // its own mail.
      record.kami = join_lines(credentials);
      // E.g. title "Card" and num 3 give the item "Card × 3".
      const std::string item = title_for(*order) + " × " + std::to_string(r.num);
      // Queued on the same connection, so the mail commits or rolls back together with the claimed
      // credentials and the reissues row.
      mailer_.queue(
          c, {order->email, reissue_subject.in(order->locale, {{"order", order->order_id}}),
              reissue_text.in(order->locale,
                              {{"order", order->order_id}, {"item", item}, {"credentials", *record.kami}}),
              now});
    }
    // The row is written for failures too, so the idempotency key is kept and a retry answers from
    // this row.
    c.prepare(
         "INSERT INTO reissues (order_id, idempotency_key, status, num, source, operator, note, error, kami, "
         "reissue_order_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
        .bind(1, order->order_id)
        .bind(2, r.idempotency_key)
        .bind(3, record.status)
        .bind(4, r.num)
        .bind(5, record.source)
        .bind(6, r.operator_email)
        .bind(7, r.note)
        .bind(8, record.error)
        .bind(9, record.kami)
        .bind(10, record.reissue_order_id)
        .bind(11, now)
        .run();
    return {!record.error, record.error, false};
  });
  // Only first attempts are logged, with the order id redacted; a repeated key would only
  // duplicate the first entry.
  if (!outcome.repeated)
    log::info("order.reissue", "order=" + log::redact_order(r.order_id) + " num=" + std::to_string(r.num) +
                                   " outcome=" + (outcome.ok ? "delivered" : "failed"));
  return outcome;
}

// When the order has any delivered reissue with credentials, only those are sent, all in one mail,
// and the original credentials are not; otherwise the original delivery mail is rebuilt.
ResendMode AfterSales::resend(const std::string& order_id) {
  const std::int64_t now = clock_();
  return db_.write([&](Connection& c) {
    auto order = store::OrdersStore::find(c, order_id);
    if (!order) throw AfterSalesError(404, "订单不存在");
    std::vector<std::string> reissued;
    std::int64_t reissued_units = 0;
    // Units are summed across records: two delivered reissues of 2 and 3 units give an item of
    // "Title × 5" with both credential blocks joined by a newline.
    for (const auto& record : records_of(c, order_id))
      if (record.status == "delivered" && record.kami) {
        reissued.push_back(*record.kami);
        reissued_units += record.num;
      }
    std::string item = title_for(*order) + " × ";
    if (!reissued.empty()) {
      const std::string lines = join_lines(reissued);
      item += std::to_string(reissued_units);
      mailer_.queue(c, {order->email, reissue_subject.in(order->locale, {{"order", order->order_id}}),
                        reissue_text.in(order->locale,
                                        {{"order", order->order_id}, {"item", item}, {"credentials", lines}}),
                        now});
      return ResendMode::reissue;
    }
    // Without reissues the stored credentials are the only thing to send; an order without them is
    // refused with 409 and nothing is queued.
    if (!order->credentials || order->credentials->empty())
      throw AfterSalesError(409, "该订单没有可发送的卡密");
    // Uses the same delivered-mail wording as ordinary delivery, with the order's own quantity.
    auto mail = orders::wording::delivered_mail(
        order->locale, {order->order_id, title_for(*order), order->quantity, *order->credentials});
    mailer_.queue(c, {order->email, mail.subject, mail.text, now});
    return ResendMode::original;
  });
}

// ------------------------------------------------------- reconciliation ----

namespace {

// Direct orders that were paid, with the dashboard's payment keys ("onchain"
// is a recharge-funded channel the shop does not take itself yet).
constexpr const char* kReconcileRows = R"sql(
  SELECT o.id, o.order_id, o.email, o.title, o.quantity, o.payment, o.fulfill_status, o.currency,
    o.total_cents, o.created_at, o.supplier_order_no,
    (SELECT sum(total_cents) FROM direct_procurements d WHERE d.order_id = o.order_id)
  FROM orders o
  WHERE o.sourcing_mode = 'direct' AND o.status = 1 AND o.id < ?1
    AND (?2 IS NULL OR o.payment = ?2) AND (?3 IS NULL OR o.fulfill_status = ?3)
    AND o.created_at >= ?4 AND o.created_at < ?5
  ORDER BY o.id DESC LIMIT ?6
)sql";

// Totals over the same filter as kReconcileRows but without a row limit: non-USD totals are
// divided by the rate in ?6 and rounded, e.g. 7200 at rate 7.2 gives 1000 USD cents; procurement
// costs are summed per order, then over orders, and coalesce turns an empty set into 0.
constexpr const char* kReconcileSummary = R"sql(
  SELECT count(*), coalesce(sum(CASE o.currency WHEN 'USD' THEN o.total_cents
           ELSE CAST(round(o.total_cents / ?6) AS INTEGER) END), 0),
    coalesce(sum((SELECT sum(total_cents) FROM direct_procurements d WHERE d.order_id = o.order_id)), 0)
  FROM orders o
  WHERE o.sourcing_mode = 'direct' AND o.status = 1 AND o.id < ?1
    AND (?2 IS NULL OR o.payment = ?2) AND (?3 IS NULL OR o.fulfill_status = ?3)
    AND o.created_at >= ?4 AND o.created_at < ?5
)sql";

// Maps a stored payment name to the dashboard key; names order_payment does not recognise come
// back unchanged.
std::string payment_key(std::string_view stored) {
  auto method = shop::order_payment(stored);
  if (!method) return std::string(stored);
  switch (*method) {
    case shop::PaymentMethod::wechat:
      return "weixin";
    case shop::PaymentMethod::crypto:
      return "nowpayments";
    case shop::PaymentMethod::balance:
      return "balance";
  }
  // Reached only for an enum value the switch does not list.
  return std::string(stored);
}

// Reverse of payment_key for filtering: no channel gives an empty bind, which the SQL's ?2 IS NULL
// branch turns into no payment filter.
std::optional<std::string> stored_payment(const std::optional<std::string>& channel) {
  if (!channel) return std::nullopt;
  if (*channel == "weixin") return std::string(shop::order_payment_name(shop::PaymentMethod::wechat));
  if (*channel == "nowpayments") return std::string(shop::order_payment_name(shop::PaymentMethod::crypto));
  if (*channel == "balance") return std::string(shop::order_payment_name(shop::PaymentMethod::balance));
  return *channel;  // matches nothing the shop stores
}

}  // namespace

// The exchange rate is read once per call and used for both the per-row conversion and the
// summary.
ReconcilePage AfterSales::reconcile(const ReconcileFilter& f) const {
  const double rate = settings_.exchange_rate();
  // Binds parameters 1 to 5 the same way for both statements, so the summary covers the same
  // orders as the listing apart from paging. An absent from or to becomes INT64_MIN or INT64_MAX,
  // leaving that side open.
  auto bind_filter = [&](store::Statement& stmt) {
    stmt.bind(1, f.before_id.value_or(INT64_MAX));
    stmt.bind(2, stored_payment(f.channel));
    stmt.bind(3, f.fulfill_status);
    stmt.bind(4, f.from.value_or(INT64_MIN));
    stmt.bind(5, f.to.value_or(INT64_MAX));
  };
  return db_.read([&](Connection& c) {
    ReconcilePage page;
    auto stmt = c.prepare(kReconcileRows);
    bind_filter(stmt);
    // limit + 1 again only detects a further page.
    stmt.bind(6, f.limit + 1);
    while (stmt.step()) {
      ReconcileRow row;
      row.id = stmt.integer(0);
      row.order_id = stmt.text(1);
      row.email = stmt.text(2);
      row.title = stmt.text(3);
      row.quantity = stmt.integer(4);
      row.payment_key = payment_key(stmt.text(5));
      row.fulfill_status = stmt.optional_text(6);
      // Column 8 is read before column 7 because the currency in 7 decides whether the total needs
      // converting; USD totals are taken as they are.
      const std::int64_t total = stmt.integer(8);
      row.sell_usd_cents = stmt.text(7) == "USD" ? total : shop::usd_cents(total, rate);
      row.created_at = stmt.integer(9);
      row.supplier_order_no = stmt.optional_text(10);
      // Empty when the order has no procurement rows, so a missing cost stays distinct from a cost
      // of zero.
      row.cost_usd_cents = stmt.optional_integer(11);
      page.rows.push_back(std::move(row));
    }
    page.has_more = page.rows.size() > static_cast<std::size_t>(f.limit);
    if (page.has_more) page.rows.pop_back();
    // The summary is built only for the first page, the one without before_id; later pages leave
    // it empty.
    if (!f.before_id) {
      auto sum = c.prepare(kReconcileSummary);
      bind_filter(sum);
      // Rebinds ?1 so the totals are never cut off at a cursor.
      sum.bind(1, INT64_MAX);
      // In the summary, ?6 is the exchange rate, not a row limit.
      sum.bind(6, rate);
      // An aggregate without GROUP BY yields exactly one row, so the step result is not checked.
      sum.step();
      page.summary = ReconcileSummary{sum.integer(0), sum.integer(1), sum.integer(2)};
    }
    return page;
  });
}

// Returns nullopt when no direct order has this id; procurements come oldest first.
std::optional<ReconcileDetail> AfterSales::reconcile_detail(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<ReconcileDetail> {
    auto order = c.prepare(
        "SELECT order_id, supplier_order_no FROM orders WHERE id = ?1 AND sourcing_mode = 'direct'");
    order.bind(1, id);
    if (!order.step()) return std::nullopt;
    const std::string order_id = order.text(0);
    ReconcileDetail detail;
    detail.snapshot_supplier_order_no = order.optional_text(1);
    auto stmt = c.prepare(
        "SELECT id, supplier_order_no, paid_network, status, account_email, partner_id, crypto_currency, "
        "crypto_amount, account_balance_cents, account_status, delivered_at, quantity, unit_price_cents, "
        "total_cents FROM direct_procurements WHERE order_id = ?1 ORDER BY id");
    stmt.bind(1, order_id);
    while (stmt.step()) {
      Procurement p{stmt.integer(0),
                    stmt.text(1),
                    stmt.text(2),
                    stmt.text(3),
                    stmt.optional_text(4),
                    stmt.optional_text(5),
                    stmt.optional_text(6),
                    stmt.optional_text(7),
                    stmt.optional_integer(8),
                    stmt.optional_integer(9),
                    stmt.optional_integer(10),
                    stmt.integer(11),
                    stmt.integer(12),
                    stmt.integer(13),
                    false};
      // Marks the procurement whose number equals the order's stored one; with no stored number,
      // none are marked.
      p.by_snapshot = detail.snapshot_supplier_order_no == p.supplier_order_no;
      // snapshot_cost_cents stays empty when there are no procurements and otherwise sums all of
      // them, matched or not, e.g. 500 and 250 give 750.
      detail.snapshot_cost_cents = detail.snapshot_cost_cents.value_or(0) + p.total_cents;
      detail.procurements.push_back(std::move(p));
    }
    return detail;
  });
}

// Both statements run on the caller's connection, so the procurement row and the order's number
// commit together with the caller's transaction.
void record_procurement(Connection& c, const std::string& order_id, const Procurement& p, std::int64_t now) {
  c.prepare(
       "INSERT INTO direct_procurements (order_id, supplier_order_no, account_email, account_balance_cents, "
       "account_status, partner_id, quantity, unit_price_cents, total_cents, paid_network, status, "
       "delivered_at, crypto_currency, crypto_amount, created_at) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)")
      .bind(1, order_id)
      .bind(2, p.supplier_order_no)
      .bind(3, p.account_email)
      .bind(4, p.account_balance_cents)
      .bind(5, p.account_status)
      .bind(6, p.partner_id)
      .bind(7, p.quantity)
      .bind(8, p.unit_price_cents)
      .bind(9, p.total_cents)
      .bind(10, p.paid_network)
      .bind(11, p.status)
      .bind(12, p.delivered_at)
      .bind(13, p.crypto_currency)
      .bind(14, p.crypto_amount)
      .bind(15, now)
      .run();
  // coalesce keeps the first number ever stored: a later procurement adds its own row but does not
  // replace the order's supplier_order_no, and reconcile_detail marks which row matches that
  // snapshot.
  c.prepare("UPDATE orders SET supplier_order_no = coalesce(supplier_order_no, ?2) WHERE order_id = ?1")
      .bind(1, order_id)
      .bind(2, p.supplier_order_no)
      .run();
}

}  // namespace morvik::aftersales
