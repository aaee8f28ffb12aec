/*
 * Plays the mail provider for inbound mail. From a test's request it builds an "email.received"
 * delivery, signs it the way the webhook verifies, or forges it as asked, and POSTs it over HTTP
 * to this service's own webhook path. The webhook's status and body are returned to the test. The
 * libcurl helpers do one blocking request each and throw on transport failure, and a random id
 * source provides both the mail id and the delivery id.
 */
#include "sandbox/resend/resend_counterpart.hpp"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>

#include "endpoints/endpoints.hpp"

namespace morvik::sandbox {

using access::Access;
using http::Body;
using http::HttpResponse;
using json = nlohmann::json;

namespace {

// The webhook's HTTP status and raw response body. Status stays 0 if curl reports none.
struct Delivery {
  long status = 0;
  std::string body;
};

// libcurl write callback that appends each chunk to the std::string passed as WRITEDATA. Returning
// the full byte count tells curl the chunk was consumed.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One POST to the webhook, as the provider sends it.
Delivery post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
  // Both the handle and the header list are owned by unique_ptrs, so they are freed on the
  // throwing paths too.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("no HTTP client");
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, curl_slist_free_all);
  Delivery delivery;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // The explicit size means the body is sent by length, not cut at a NUL.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &delivery.body);
  // Five-second limit on the whole request. NOSIGNAL keeps curl from using signals for timeouts,
  // since this runs on worker threads.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(curl.get()) != CURLE_OK) throw std::runtime_error("the webhook did not answer");
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &delivery.status);
  return delivery;
}

// 12 random bytes as 24 lowercase hex digits after "msg_". It throws if OpenSSL cannot supply
// randomness.
std::string delivery_id() {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source");
  static constexpr char hex[] = "0123456789abcdef";
  std::string id = "msg_";
  for (unsigned char b : bytes) id += {hex[b >> 4], hex[b & 15]};
  return id;
}

}  // namespace

// `inbound` is captured by reference, so it must outlive the router. `origin` is called on every
// request, so the target address may be known only after the server starts listening.
void add_resend_counterpart(http::Router& router, const aftersales::InboundMail& inbound,
                            std::function<std::string()> origin) {
  router.add({"POST", "/api/sandbox/inbound-mail", Access::Public, Body::json}, [&inbound, origin](
                                                                                    const http::Call& call) {
    const input::Input& in = call.body;
    const std::string forge = in.optional_text("forge", 32).value_or("");
    json mail = {{"email_id", delivery_id()},
                 {"from", in.text("from", 254)},
                 {"to", json::array({in.text("to", 254)})},
                 {"subject", in.text("subject", 500)},
                 {"text", in.optional_text("text", 20'000).value_or("")},
                 {"html", in.optional_text("html", 50'000).value_or("")}};
    const std::string body =
        json{{"type", "email.received"}, {"created_at", "sandbox"}, {"data", mail}}.dump();
    // Without a stored secret only forged deliveries go ahead; the others get 409. A forged one
    // with no secret is signed with an empty secret.
    std::string secret = inbound.secret().value_or("");
    if (secret.empty() && forge.empty()) return HttpResponse::error(409, "no signing secret is stored");
    if (forge == "wrong-secret") secret = "whqoy_d9UfYGNtkL1vd1KeOZNaa0HxhaJ6";
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Moves the timestamp back 60 seconds past the webhook's tolerance, so the signature is valid
    // but too old.
    if (forge == "stale") now -= aftersales::kSignatureToleranceSeconds + 60;
    // A second delivery_id call, so the svix-id differs from the mail's email_id.
    const std::string id = delivery_id(), timestamp = std::to_string(now);
    std::vector<std::string> headers = {"svix-id: " + id, "svix-timestamp: " + timestamp};
    if (forge != "unsigned")
      headers.push_back("svix-signature: " + aftersales::sign_delivery(secret, id, timestamp, body));
    Delivery delivery = post(origin() + aftersales::kInboundMailPath, body, headers);
    // "replay" posts the identical body and headers a second time and reports only the second
    // answer.
    if (forge == "replay") delivery = post(origin() + aftersales::kInboundMailPath, body, headers);
    // A non-JSON webhook reply is passed back as a plain string.
    json answer = json::parse(delivery.body, nullptr, false);
    return endpoints::no_store(
        HttpResponse::json(200, {{"status", delivery.status},
                                 {"body", answer.is_discarded() ? json(delivery.body) : answer},
                                 {"deliveryId", id}}));
  });
}

}  // namespace morvik::sandbox
