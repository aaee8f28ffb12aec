// The sandbox's AccsMarket marketplace, mounted at /sandbox/accsmarket/ with
// --sandbox. It speaks the wire format of outside/accsmarket:
//
//   GET  /login, POST /login/challenge, POST /login   the login page, robot check, form
//   GET  /account                                     e-mail and balance (session cookie)
//   GET  /catalogue, GET /catalogue/items?platform=&subcategory=&page=
//   GET  /items/<id>/offers                           sellers with price and quantity
//   POST /orders, GET /orders, GET /orders/<id>/download
//   GET  /payments/<id>                               the payment provider's record
//   POST /recharges, GET /recharges/<id>
//   GET  /pay/<payment id>                            the payment page (form: POST pays)
//
// Payments are settled by the service's sandbox pay control (POST
// /api/sandbox/pay {orderId: <payment id>}) or the payment page's button.
// Test controls:
//   POST /sandbox/accsmarket/control  {mode: "normal"|"fail"|"garbage"|"html"|"block",
//        times?: n (then normal again), deliveryDelayMs?, deliveryFail?, rateLimitDownloads?: n,
//        outOfStock?: itemId, vanishOffer?: {itemId, partnerId}, reset?: true}
//   POST /sandbox/accsmarket/accounts {email, password, balance}: a marketplace account
// Accounts, sessions, orders and payments live in the database; the
// catalogue is generated the same way every time (hundreds of items over the
// demo shop's platforms, several sellers each), less what was sold.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/router.hpp"
#include "payments/payment_router.hpp"
#include "store/database.hpp"

namespace morvik::sandbox::accsmarket {

inline constexpr std::string_view kMountPath = "/sandbox/accsmarket";

class AccsMarketCounterpart {
 public:
  explicit AccsMarketCounterpart(store::Database& db);
  ~AccsMarketCounterpart();

  void add_routes(http::Router& router);
  // A payment id of ours: pays it (an order or a recharge); nullopt otherwise.
  std::optional<payments::Settlement> settle(const std::string& payment_id);

  struct State;

 private:
  store::Database& db_;
  std::unique_ptr<State> state_;
};

}  // namespace morvik::sandbox::accsmarket
