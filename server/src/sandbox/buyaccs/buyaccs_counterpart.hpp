// The sandbox's BuyAccs, mounted at /sandbox/buyaccs/ with --sandbox. It
// speaks the wire format of outside/buyaccs/buyaccs_client.hpp, keeps its
// catalogue (a category tree across the demo shop's platforms), balance and
// orders in the database, and checks the API key it drew once.
//
// Tests drive it with POST /sandbox/buyaccs/control, any of:
//   {"mode": "normal" | "fail" | "garbage"}   every API call answers 503, or no JSON
//   {"deliveryDelayMs": n}                     new orders' files are ready n ms later
//   {"deliverNow": true}                       every order's file is ready now
//   {"failNextOrder": true}                    the next purchase ends as failed
//   {"balance": 12.5}                          the account's balance in USD
//   {"goodsId": 1003, "stock": 0}              a goods item's stock (out of stock)
#pragma once

#include <string>

#include "http/router.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"

namespace morvik::sandbox::buyaccs {

inline constexpr std::string_view kMountPath = "/sandbox/buyaccs";

class BuyAccsCounterpart {
 public:
  // Seeds the catalogue once and draws the API key once.
  BuyAccsCounterpart(store::Database& db, store::SecretStore& secrets);

  // The key our client must send; the service uses it while staff have not
  // saved one of their own.
  const std::string& api_key() const { return api_key_; }

  void add_routes(http::Router& router);

 private:
  store::Database& db_;
  std::string api_key_;
};

}  // namespace morvik::sandbox::buyaccs
