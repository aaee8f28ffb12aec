/*
 * Stands in for a real supplier: it hands out random credentials, one per unit ordered, and
 * records a made-up procurement so after-sales sees a supplier order number and a cost. purchase
 * and buy differ only in their refusal checks and the supplier code they pass on; both end in
 * make_up. make_up writes the procurement through the caller's connection, inside the caller's
 * transaction. Refusal is global through the atomic flag or per supplier code through a set
 * guarded by the mutex.
 */
#include "orders/sandbox_supplier.hpp"

#include <openssl/rand.h>

#include "aftersales/after_sales.hpp"
#include "store/catalogue_store.hpp"

namespace morvik::orders {

namespace {
// Each random byte picks alphabet[b % size], so when the size does not divide 256 some characters
// come up slightly more often; throws SupplierError if the random source fails.
std::string random_text(std::size_t length, std::string_view alphabet) {
  std::string bytes(length, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1)
    throw SupplierError("no random source");
  std::string out;
  for (unsigned char b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}
}  // namespace

std::string sandbox_credential() {
  constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::string_view mixed = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  // "sb" plus 10 lowercase letters or digits, a fixed mailbox suffix, the "----" separator, then a
  // 14-character password from an alphabet without easily confused characters.
  return "sb" + random_text(10, lower) + "@outlook.com----" + random_text(14, mixed);
}

std::vector<std::string> SandboxSupplier::purchase(store::Connection& c, const store::Order& order) {
  if (!order.variant_id) throw SupplierError("the order names no variant");
  // the order took its units off the stock when it was placed
  if (refusing) throw SupplierError("the supplier refused the order");
  return make_up(c, order, "accsmarket");
}

std::vector<std::string> SandboxSupplier::buy(store::Connection& c, const store::Order& order,
                                              const suppliers::SourcingMember& member) {
  if (!order.variant_id) throw SupplierError("the order names no variant");
  {
    std::lock_guard lock(mutex_);
    if (refusing || refusing_codes_.contains(member.supplier_code))
      throw SupplierError("the supplier refused the order");
  }
  // An empty supplier code falls back to the same default purchase uses.
  return make_up(c, order, member.supplier_code.empty() ? "accsmarket" : member.supplier_code);
}

void SandboxSupplier::set_refusing(const std::string& supplier_code, bool refuse) {
  std::lock_guard lock(mutex_);
  if (refuse)
    refusing_codes_.insert(supplier_code);
  else
    refusing_codes_.erase(supplier_code);
}

std::vector<std::string> SandboxSupplier::make_up(store::Connection& c, const store::Order& order,
                                                  std::string_view supplier_code) {
  std::vector<std::string> credentials;
  // A quantity of zero or less yields no credentials, yet a procurement is still recorded.
  for (std::int64_t i = 0; i < order.quantity; ++i) credentials.push_back(sandbox_credential());
  // What the shop paid: the supplier's own order number and a cost of 70 %
  // of the sale, paid from the marketplace balance.
  aftersales::Procurement paid;
  paid.supplier_order_no = "AM" + random_text(10, "0123456789");
  paid.account_email = "buyer@" + std::string(supplier_code) + ".sandbox";
  paid.account_balance_cents = 100'000;
  paid.account_status = 1;
  paid.partner_id = "1001";
  paid.quantity = order.quantity;
  // Integer division truncates: a unit price of 999 cents gives 6993 / 10 = 699.
  paid.unit_price_cents = order.unit_price_cents * 7 / 10;
  // Computed from the truncated unit price, so 3 units at 999 cost 2097, not 2098.
  paid.total_cents = paid.unit_price_cents * order.quantity;
  paid.paid_network = "balance";
  paid.status = "delivered";
  paid.delivered_at = store::now_ms();
  aftersales::record_procurement(c, order.order_id, paid, store::now_ms());
  return credentials;
}

}  // namespace morvik::orders
