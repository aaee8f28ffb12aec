// The sandbox's account supplier for direct-sourced variants: the order took
// its units off the variant's supplier stock when it was placed; the
// supplier makes up credentials, or refuses while `refusing` is set.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "orders/order_service.hpp"
#include "suppliers/sourcing.hpp"

namespace morvik::orders {

class SandboxSupplier : public Supplier, public suppliers::MemberSupplier {
 public:
  std::vector<std::string> purchase(store::Connection& transaction, const store::Order& order) override;
  // A member of a logical variant, bought from its supplier (refused while
  // that supplier code is set to refuse, or `refusing`).
  std::vector<std::string> buy(store::Connection& transaction, const store::Order& order,
                               const suppliers::SourcingMember& member) override;
  void set_refusing(const std::string& supplier_code, bool refuse);
  std::atomic<bool> refusing{false};

 private:
  std::vector<std::string> make_up(store::Connection& transaction, const store::Order& order,
                                   std::string_view supplier_code);
  std::mutex mutex_;
  std::set<std::string> refusing_codes_;
};

// A made-up account in the shop's credential format, "login----password".
std::string sandbox_credential();

}  // namespace morvik::orders
