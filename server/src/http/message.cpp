/*
 * Provides header lookup and replacement shared by requests and responses, comparing names
 * case-insensitively with a linear scan, plus JSON response builders; error() goes through json(),
 * so it gets the same Content-Type.
 */
#include "http/message.hpp"

#include <algorithm>
#include <cctype>

namespace morvik::http {

namespace {
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char keeps tolower defined for bytes above 127.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
std::string_view find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  // An absent header and an empty-valued one both come back empty.
  return {};
}
}  // namespace

std::string_view HttpRequest::header(std::string_view name) const {
  return find_header(headers, name);
}
std::string_view HttpResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

void HttpResponse::set_header(std::string name, std::string value) {
  // Only the first match is replaced, keeping its original name spelling and position; later
  // duplicates stay.
  for (auto& [key, existing] : headers)
    if (same_name(key, name)) {
      existing = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

HttpResponse HttpResponse::json(int status, const nlohmann::json& body) {
  HttpResponse response;
  response.status = status;
  // Invalid UTF-8 in strings is replaced instead of making dump throw.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  response.set_header("Content-Type", "application/json; charset=utf-8");
  return response;
}

HttpResponse HttpResponse::error(int status, std::string_view message) {
  return json(status, {{"error", message}});
}

}  // namespace morvik::http
