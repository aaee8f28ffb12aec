// One HTTP client for the tests, over libcurl. A client keeps its connection
// between requests (keep-alive), as a browser would.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::test {

struct Reply {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  long new_connections = 0;

  std::string header(const std::string& name) const;
  std::string content_type() const { return header("content-type"); }
  // The body as JSON; throws when it is none.
  nlohmann::json json() const { return nlohmann::json::parse(body); }
  // The body as JSON; discarded (is_discarded()) when it is none.
  nlohmann::json json_or_discarded() const { return nlohmann::json::parse(body, nullptr, false); }
};

struct Request {
  std::string method = "GET";
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  bool path_as_is = false;           // send "/../" and friends unchanged
  // Sees the body piece by piece as it arrives (streamed replies).
  std::function<void(std::string_view)> on_data = {};
  std::string source_address = {};  // e.g. "127.0.0.2": another client on this machine
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  Reply fetch(const std::string& url, const Request& request = {});
  Reply get(const std::string& url) { return fetch(url); }
  // A POST declared as `content_type` (JSON unless told).
  Reply post(const std::string& url, std::string body, const std::string& content_type = "application/json") {
    return fetch(url, {"POST", std::move(body), {"Content-Type: " + content_type}});
  }
  Reply post_json(const std::string& url, const nlohmann::json& body, std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json");
    return fetch(url, {"POST", body.dump(), std::move(headers)});
  }

 private:
  CURL* curl_;
};

}  // namespace morvik::test
