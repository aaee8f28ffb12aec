// The sandbox's NOVPROXY, mounted at /sandbox/novproxy/ with --sandbox. It
// speaks the wire format of outside/novproxy/novproxy_client.hpp: captchas
// drawn as SVG, the main account (user name and password are settings of
// the sandbox, the password drawn once into the secret store), bearer tokens
// and traffic sub-users, all in the database.
//
// Tests drive it with POST /sandbox/novproxy/control, any of:
//   {"mode": "normal" | "fail" | "garbage"}
//   {"captchaMisses": n}           the next n captchas are refused even when read right
//   {"expireTokens": true}         every token handed out so far stops working
//   {"subUser": "name", "trafficGb": 0.05}   a sub-user's remaining traffic (added when new)
// and GET /sandbox/novproxy/control answers the main account's credentials.
#pragma once

#include <string>

#include "http/router.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"

namespace morvik::sandbox::novproxy {

inline constexpr std::string_view kMountPath = "/sandbox/novproxy";
inline constexpr const char* kUsername = "ops@morvik.test";

class NovproxyCounterpart {
 public:
  NovproxyCounterpart(store::Database& db, store::SecretStore& secrets);
  const std::string& password() const { return password_; }
  void add_routes(http::Router& router);

 private:
  store::Database& db_;
  std::string password_;
};

}  // namespace morvik::sandbox::novproxy
