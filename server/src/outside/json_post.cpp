#include "outside/json_post.hpp"

#include <curl/curl.h>

#include <memory>

namespace morvik::outside {

namespace {

constexpr std::size_t kReplyLimit = 256 * 1024;

struct Collected {
  std::string body;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Collected*>(user);
  if (reply->body.size() + size * count > kReplyLimit) {
    reply->too_large = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

}  // namespace

JsonReply post_json(const std::string& url, const nlohmann::json& body,
                    const std::vector<std::string>& headers, std::chrono::milliseconds timeout) {
  static const bool initialised = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
  (void)initialised;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw PostError("cannot start a request");
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  list = curl_slist_append(list, "Accept: application/json");
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, curl_slist_free_all);
  std::string payload = body.dump();
  Collected collected;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  CURLcode rc = curl_easy_perform(h);
  if (collected.too_large) throw PostError("the reply is too large");
  if (rc != CURLE_OK) throw PostError(curl_easy_strerror(rc));
  JsonReply reply;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = nlohmann::json::parse(collected.body, nullptr, false);
  return reply;
}

std::string resolve_base(const std::string& base, const std::string& local_origin) {
  std::string out = base.starts_with("/") ? local_origin + base : base;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace morvik::outside
