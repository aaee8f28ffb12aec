// The sandbox's account supplier for direct-sourced variants: it sells from
// the variant's supplier stock as the catalogue records it, so a purchase
// fails exactly when the supplier has sold out, and makes up credentials.
#pragma once

#include <string>

#include "orders/order_service.hpp"

namespace morvik::orders {

class SandboxSupplier : public Supplier {
 public:
  std::vector<std::string> purchase(store::Connection& transaction, const store::Order& order) override;
};

// A made-up account in the shop's credential format, "login----password".
std::string sandbox_credential();

}  // namespace morvik::orders
