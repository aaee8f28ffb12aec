// Where a confirmed payment goes. Each area that opens payments (orders,
// recharges) registers a settler; a provider's confirmation - its callback,
// an order query that found the payment, or the sandbox's pay control - is
// handed to the settler that knows the reference.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvik::payments {

enum class Settlement {
  settled,          // this confirmation paid it
  already_settled,  // paid before; nothing changed
  expired,          // its payment window had closed; nothing changed
  unknown,          // no settler knows the reference
};

class PaymentRouter {
 public:
  // nullopt: the reference is not this settler's. Must be safe to call
  // concurrently and more than once for the same reference.
  using Settler = std::function<std::optional<Settlement>(const std::string& reference)>;

  // Register every settler before the service starts taking requests.
  void add(Settler settler) { settlers_.push_back(std::move(settler)); }

  Settlement payment_confirmed(const std::string& reference) const {
    for (const auto& settler : settlers_)
      if (auto outcome = settler(reference)) return *outcome;
    return Settlement::unknown;
  }

 private:
  std::vector<Settler> settlers_;
};

}  // namespace morvik::payments
