/*
 * Runs one blocking curl request and returns its status and body, leaving the judgement of the
 * status to callers; only transport failures and oversized replies throw. The reply builds up
 * through collect in a bounded buffer, and no redirect is followed.
 */
#include "outside/http_exchange.hpp"

#include <curl/curl.h>

#include <memory>

namespace morvik::outside {

namespace {

struct Collected {
  std::string body;
  std::size_t limit = kDefaultReplyLimit;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Collected*>(user);
  // Returning 0 aborts the transfer with a write error; the flag lets exchange report the size
  // instead.
  if (reply->body.size() + size * count > reply->limit) {
    reply->too_large = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

}  // namespace

Exchange exchange(const std::string& url, const std::vector<std::string>& headers,
                  const std::optional<std::string>& body, std::chrono::milliseconds timeout,
                  std::size_t reply_limit) {
  // A function-local static runs curl_global_init once, on the first call, before any
  // curl_easy_init; C++ makes that initialisation thread-safe.
  static const bool initialised = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
  (void)initialised;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw ExchangeError("cannot start a request");
  // Accept is always sent and Content-Type only with a body; caller headers come last, each a full
  // "Name: value" line.
  curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
  if (body) list = curl_slist_append(list, "Content-Type: application/json; charset=utf-8");
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, curl_slist_free_all);
  Collected collected;
  collected.limit = reply_limit;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  if (body) {
    // libcurl does not copy POSTFIELDS, so the body must live until perform returns, which the
    // caller's reference ensures; the explicit size lets the body hold zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  CURLcode rc = curl_easy_perform(h);
  // Checked before rc, since a stop in collect shows up as a write error.
  if (collected.too_large) throw ExchangeError("the reply is too large");
  if (rc != CURLE_OK) throw ExchangeError(curl_easy_strerror(rc));
  Exchange reply;
  // Every HTTP status, 4xx and 5xx included, is returned rather than thrown.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(collected.body);
  return reply;
}

}  // namespace morvik::outside
