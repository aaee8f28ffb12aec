// Which page origins may call the service from script: the desktop client's
// app origin, the service's own origin and any configured extra origins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace morvik::http {

inline constexpr std::string_view kAppOrigin = "morvik://app";

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> extra_origins = {}) : extra_(std::move(extra_origins)) {}

  bool allows(const HttpRequest& request) const;
  bool is_preflight(const HttpRequest& request) const;
  HttpResponse preflight(const HttpRequest& request) const;
  // Adds the response headers for an allowed origin.
  void decorate(const HttpRequest& request, HttpResponse& response) const;

 private:
  std::vector<std::string> extra_;
};

}  // namespace morvik::http
