// The sandbox's account supplier for direct-sourced variants: the order took
// its units off the variant's supplier stock when it was placed; the
// supplier makes up credentials, or refuses while `refusing` is set.
#pragma once

#include <atomic>
#include <string>

#include "orders/order_service.hpp"

namespace morvik::orders {

class SandboxSupplier : public Supplier {
 public:
  std::vector<std::string> purchase(store::Connection& transaction, const store::Order& order) override;
  std::atomic<bool> refusing{false};
};

// A made-up account in the shop's credential format, "login----password".
std::string sandbox_credential();

}  // namespace morvik::orders
