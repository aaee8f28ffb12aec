/*
 * Talks to the marketplace over HTTP through libcurl and turns its JSON answers into the header's
 * structs. Every call goes through send, which reads the settings afresh, uses a new curl handle
 * per attempt and retries reads with doubling back-off. send turns edge blocks, rate limits and
 * network failures into AccsError. json_of then rejects bodies that are not a JSON object and maps
 * 4xx and 5xx answers to error codes. The field readers in the anonymous namespace treat missing
 * or mistyped fields as empty text or zero, so callers check the fields that must be present.
 */
#include "outside/accsmarket/accsmarket_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <thread>

#include "util/url_codec.hpp"

namespace morvik::outside::accsmarket {

namespace {

// Upper bound on a reply body, 4 MiB.
constexpr std::size_t kReplyLimit = 4 * 1024 * 1024;

struct Collected {
  std::string body;
  std::string content_type, ray, retry_after;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Collected*>(user);
  // Returning fewer bytes than offered makes curl abort the transfer with a write error; too_large
  // lets send report the cause as GARBAGE rather than as a network failure.
  if (reply->body.size() + size * count > kReplyLimit) {
    reply->too_large = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Called once per header line, including the status line and the blank end line, which have no
// colon and are skipped; names are lowercased because HTTP header names are case-insensitive.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Collected*>(user);
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    if (name == "content-type") reply->content_type = value;
    // The ray id is cut to 64 characters and Retry-After to 16.
    if (name == "cf-ray") reply->ray = value.substr(0, 64);
    if (name == "retry-after") reply->retry_after = value.substr(0, 16);
  }
  // Returning the full size keeps the transfer going.
  return size * count;
}

// Integers become decimal text and other numbers their JSON form, for example 1.5 gives "1.5"; any
// other type, or a missing key, gives empty text.
std::string text_of(const nlohmann::json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return {};
  const auto& v = j[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return v.dump();
  return {};
}

// Numeric strings are parsed by stod, so "12.5" gives 12.5 and "12abc" gives 12; unparseable text
// gives 0.
double number_of(const nlohmann::json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return 0;
  const auto& v = j[key];
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      return std::stod(v.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::int64_t integer_of(const nlohmann::json& j, const char* key) {
  // Truncates toward zero: 3.9 becomes 3.
  return static_cast<std::int64_t>(number_of(j, key));
}

Offer offer_of(const nlohmann::json& o) {
  return {text_of(o, "partner_id"), number_of(o, "price"), integer_of(o, "qty")};
}

}  // namespace

std::string edge_block_code(long status, const std::string& body) {
  // Only 403, 429 and 503 bodies are examined; a 429 without a marker is left to the rate-limit
  // branch in send.
  if (status != 403 && status != 429 && status != 503) return {};
  if (body.find("error code: 1006") != std::string::npos) return "CF_1006";
  if (body.find("error code: 1106") != std::string::npos) return "CF_1106";
  if (body.find("Just a moment") != std::string::npos || body.find("cf-challenge") != std::string::npos)
    return "CF_JUST_A_MOMENT";
  return {};
}

AccsMarketClient::Reply AccsMarketClient::send(const std::string& method, const std::string& path,
                                               const std::optional<nlohmann::json>& body,
                                               const Session* session, bool retry) {
  // A function-local static runs curl_global_init once, even with concurrent first calls.
  static const bool initialised = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
  (void)initialised;
  const ClientSettings settings = settings_();
  if (settings.base.empty()) throw AccsError("NETWORK", "AccsMarket has no address configured");
  // Writes (retry false) get a single attempt, and read_attempts below 1 still gives one.
  const int attempts = retry ? std::max(1, settings.read_attempts) : 1;
  auto wait = settings.backoff;
  for (int attempt = 1;; ++attempt) {
    // A fresh handle per attempt, so no connection or option state carries over between attempts.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw AccsError("NETWORK", "cannot start a request");
    curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
    if (body) list = curl_slist_append(list, "Content-Type: application/json; charset=utf-8");
    std::string cookie;
    if (session) {
      cookie = "Cookie: am_session=" + session->cookie;
      list = curl_slist_append(list, cookie.c_str());
    }
    // Owning the list frees it on every exit, including the throws below.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
    const std::string url = settings.base + path;
    const std::string payload = body ? body->dump() : std::string();
    Collected collected;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Only http and https, and redirects are not followed, so a 3xx comes back as its own status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Without signals, so timeouts work on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<long>(settings.timeout.count(), 5000)));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    if (method == "POST") {
      // curl does not copy POSTFIELDS; payload stays alive until after curl_easy_perform.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const bool transient = rc != CURLE_OK || status >= 500;
    // Curl failures and 5xx answers are retried while attempts remain, unless the body is an edge
    // block. With 3 attempts and a 300 ms back-off, the waits are 300 ms, then 600 ms.
    if (transient && attempt < attempts && edge_block_code(status, collected.body).empty()) {
      std::this_thread::sleep_for(wait);
      wait *= 2;
      continue;
    }
    // Checked before rc, since the aborted write also sets a curl error.
    if (collected.too_large) throw AccsError("GARBAGE", "the marketplace answered too much");
    // The session cookie is in no message: curl's texts name the host, never headers.
    if (rc != CURLE_OK)
      throw AccsError("NETWORK", std::string("AccsMarket unreachable: ") + curl_easy_strerror(rc));
    Reply reply{status, std::move(collected.body), std::move(collected.content_type),
                std::move(collected.ray), std::move(collected.retry_after)};
    // Edge blocks are checked before 429, so a rate-limit page from the edge carries its edge
    // code.
    if (auto code = edge_block_code(reply.status, reply.body); !code.empty()) {
      AccsError error(code, "AccsMarket's edge protection refused the request (" + code + ")", reply.status);
      error.ray = reply.ray;
      throw error;
    }
    if (reply.status == 429) {
      AccsError error("RATE_LIMITED", "AccsMarket: too many requests", 429);
      try {
        // Only a number of seconds is read; any other form leaves retry_after_seconds at 0.
        error.retry_after_seconds = std::stoll(reply.retry_after);
      } catch (...) {
      }
      throw error;
    }
    return reply;
  }
}

nlohmann::json AccsMarketClient::json_of(const Reply& reply, const char* what) {
  // Parsing does not throw; bad JSON comes back discarded.
  auto json = nlohmann::json::parse(reply.body, nullptr, false);
  // The JSON check comes before the status checks, so a 401 whose body is not JSON is reported as
  // GARBAGE, not NO_SESSION.
  if (json.is_discarded() || !json.is_object())
    throw AccsError("GARBAGE",
                    std::string("AccsMarket answered ") + what + " with something that is no JSON (HTTP " +
                        std::to_string(reply.status) + ")",
                    reply.status);
  if (reply.status == 401) throw AccsError("NO_SESSION", "no session", 401);
  if (reply.status >= 400) {
    std::string code = text_of(json, "code");
    std::string message = text_of(json, "error");
    if (message.empty())
      message = "AccsMarket refused " + std::string(what) + " (HTTP " + std::to_string(reply.status) + ")";
    // The marketplace's own code wins; otherwise 404 becomes NOT_FOUND and anything else UPSTREAM,
    // and any fresh offers ride along on the error.
    AccsError error(code.empty() ? (reply.status == 404 ? "NOT_FOUND" : "UPSTREAM") : code, message,
                    reply.status);
    if (json.contains("offers")) error.offers = json["offers"];
    throw error;
  }
  return json;
}

Session AccsMarketClient::login(const std::string& email, const std::string& password,
                                const LoginStage& stage) {
  // Reports start, runs the work, then reports done; a throwing step never reports done, so the
  // last started step is the one that failed.
  auto step = [&](const char* name, auto&& work) {
    stage(name, "start");
    work();
    stage(name, "done");
  };
  nlohmann::json page, challenge;
  std::string token;
  Session session;
  // No work: this step only reports to the stage callback.
  step("launch_browser", [] {});
  step("open_page",
       [&] { page = json_of(send("GET", "/login", std::nullopt, nullptr, true), "the login page"); });
  step("solve_recaptcha", [&] {
    // The challenge text from the login page is sent back, and the token in the answer goes into
    // the form; an empty token ends the login with ROBOT_FAILED.
    challenge = json_of(send("POST", "/login/challenge",
                             nlohmann::json{{"challenge", text_of(page, "challenge")}}, nullptr, false),
                        "the robot check");
    token = text_of(challenge, "token");
    if (token.empty()) throw AccsError("ROBOT_FAILED", "the robot check was not passed");
  });
  nlohmann::json form;
  step("fill_form", [&] {
    form = {{"email", email}, {"password", password}, {"csrf", text_of(page, "csrf")}, {"captcha", token}};
  });
  Reply submitted;
  // Submitted once, without retry.
  step("submit", [&] { submitted = send("POST", "/login", form, nullptr, false); });
  step("await_response", [&] {
    // A 401 is handled before json_of so that a refused login becomes WRONG_PASSWORD or the
    // marketplace's code instead of NO_SESSION.
    if (submitted.status == 401) {
      auto json = nlohmann::json::parse(submitted.body, nullptr, false);
      std::string code = json.is_object() ? text_of(json, "code") : "";
      throw AccsError(code.empty() ? "WRONG_PASSWORD" : code, "AccsMarket refused the login", 401);
    }
    auto json = json_of(submitted, "the login");
    session.cookie = text_of(json, "session");
    session.expires_at = integer_of(json, "expiresAt");
    if (session.cookie.empty()) throw AccsError("SESSION_REJECTED", "AccsMarket gave no session");
  });
  step("finalize", [&] {
    // Checks that the new cookie is accepted; the account page's content is only checked for
    // errors.
    auto account = send("GET", "/account", std::nullopt, &session, true);
    if (account.status == 401) throw AccsError("SESSION_REJECTED", "the new session was not accepted", 401);
    json_of(account, "the account page");
  });
  return session;
}

double AccsMarketClient::balance(const Session& session) {
  auto json = json_of(send("GET", "/account", std::nullopt, &session, true), "the balance");
  // The balance must be a JSON number; unlike number_of, a numeric string is rejected.
  if (!json.contains("balance") || !json["balance"].is_number())
    throw AccsError("GARBAGE", "AccsMarket's account page carries no balance");
  return json["balance"].get<double>();
}

std::vector<CatalogueTask> AccsMarketClient::catalogue_tasks() {
  auto json = json_of(send("GET", "/catalogue", std::nullopt, nullptr, true), "the catalogue");
  std::vector<CatalogueTask> tasks;
  if (json.contains("sections") && json["sections"].is_array())
    for (const auto& s : json["sections"])
      tasks.push_back({text_of(s, "platform"), text_of(s, "subcategory")});
  return tasks;
}

ItemPage AccsMarketClient::items(const CatalogueTask& task, int page) {
  auto json = json_of(
      send("GET",
           "/catalogue/items?platform=" + url::encode_component(task.platform) +
               "&subcategory=" + url::encode_component(task.subcategory) + "&page=" + std::to_string(page),
           std::nullopt, nullptr, true),
      "a catalogue page");
  ItemPage result;
  // At least one page, even when "pages" is missing or zero.
  result.pages = std::max<int>(1, static_cast<int>(integer_of(json, "pages")));
  if (json.contains("items") && json["items"].is_array())
    for (const auto& i : json["items"]) {
      Item item;
      item.id = integer_of(i, "id");
      // Items without a positive id are skipped.
      if (item.id <= 0) continue;
      item.title = text_of(i, "title");
      item.url = text_of(i, "url");
      item.category = text_of(i, "category");
      item.subcategory = text_of(i, "subcategory");
      item.price = number_of(i, "price");
      item.stock = integer_of(i, "stock");
      item.rating = number_of(i, "rating");
      item.reject_rate = number_of(i, "reject_rate");
      item.sales = integer_of(i, "sales");
      result.items.push_back(std::move(item));
    }
  return result;
}

std::vector<Offer> AccsMarketClient::offers(std::int64_t item_id) {
  auto json =
      json_of(send("GET", "/items/" + std::to_string(item_id) + "/offers", std::nullopt, nullptr, true),
              "the offers");
  std::vector<Offer> list;
  // A missing offers list is an error here, while the catalogue and order history treat a missing
  // list as empty.
  if (!json.contains("offers") || !json["offers"].is_array())
    throw AccsError("GARBAGE", "AccsMarket's offers page lists no offers");
  for (const auto& o : json["offers"]) list.push_back(offer_of(o));
  return list;
}

Purchase AccsMarketClient::buy(const Session& session, const PurchaseRequest& request) {
  // expected_price goes out as max_price, so the marketplace refuses a higher unit price; never
  // retried.
  auto json = json_of(send("POST", "/orders",
                           nlohmann::json{{"item_id", request.item_id},
                                          {"partner_id", request.partner_id},
                                          {"quantity", request.quantity},
                                          {"payment_system", request.payment_system},
                                          {"max_price", request.expected_price}},
                           &session, false),
                      "the purchase");
  Purchase purchase;
  purchase.order_id = text_of(json, "order_id");
  if (purchase.order_id.empty()) throw AccsError("GARBAGE", "AccsMarket's purchase answer names no order");
  if (auto id = text_of(json, "payment_id"); !id.empty()) purchase.payment_id = id;
  if (auto url = text_of(json, "payment_url"); !url.empty()) purchase.payment_url = url;
  purchase.paid = json.value("paid", false);
  if (json.contains("balance") && json["balance"].is_number())
    purchase.balance = json["balance"].get<double>();
  purchase.total = number_of(json, "total");
  purchase.raw = json;
  return purchase;
}

nlohmann::json AccsMarketClient::payment(const std::string& payment_id) {
  return json_of(send("GET", "/payments/" + url::encode_component(payment_id), std::nullopt, nullptr, true),
                 "the payment");
}

std::vector<RemoteOrder> AccsMarketClient::orders(const Session& session) {
  auto json = json_of(send("GET", "/orders", std::nullopt, &session, true), "the order history");
  std::vector<RemoteOrder> list;
  if (json.contains("orders") && json["orders"].is_array())
    for (const auto& o : json["orders"]) {
      RemoteOrder order;
      order.order_id = text_of(o, "order_id");
      if (order.order_id.empty()) continue;
      order.item_id = integer_of(o, "item_id");
      order.title = text_of(o, "title");
      order.partner_id = text_of(o, "partner_id");
      order.status = text_of(o, "status");
      order.payment_id = text_of(o, "payment_id");
      order.quantity = integer_of(o, "quantity");
      order.total = number_of(o, "total");
      order.created_at = integer_of(o, "created_at");
      list.push_back(std::move(order));
    }
  return list;
}

std::string AccsMarketClient::download(const Session& session, const std::string& order_id) {
  // json_of is not used: a successful body is plain text, so the status is checked by hand.
  auto reply =
      send("GET", "/orders/" + url::encode_component(order_id) + "/download", std::nullopt, &session, true);
  if (reply.status == 401) throw AccsError("NO_SESSION", "no session", 401);
  // 425 and 409 both mean the seller has not delivered yet.
  if (reply.status == 425 || reply.status == 409)
    throw AccsError("NOT_DELIVERED", "the seller has not delivered yet", reply.status);
  if (reply.status != 200) {
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    std::string message = json.is_object() ? text_of(json, "error") : "";
    throw AccsError(
        reply.status == 404 ? "NOT_FOUND" : "UPSTREAM",
        message.empty() ? "the download failed (HTTP " + std::to_string(reply.status) + ")" : message,
        reply.status);
  }
  // "text/plain; charset=utf-8" passes; any other content type is GARBAGE.
  if (!reply.content_type.starts_with("text/plain"))
    throw AccsError("GARBAGE", "the download is no text (" + reply.content_type.substr(0, 40) + ")");
  return reply.body;
}

RechargeTicket AccsMarketClient::recharge(const Session& session, double sum_usd,
                                          const std::string& payment_system) {
  auto json =
      json_of(send("POST", "/recharges",
                   nlohmann::json{{"sum_usd", sum_usd}, {"payment_system", payment_system}}, &session, false),
              "the recharge");
  RechargeTicket ticket{text_of(json, "id"), text_of(json, "pay_address"), text_of(json, "pay_amount"),
                        text_of(json, "pay_currency"), text_of(json, "payment_url")};
  // Only the id is required; the payment fields may come back empty.
  if (ticket.id.empty()) throw AccsError("GARBAGE", "AccsMarket's recharge answer names no payment");
  return ticket;
}

bool AccsMarketClient::recharge_arrived(const Session& session, const std::string& id) {
  auto json = json_of(send("GET", "/recharges/" + url::encode_component(id), std::nullopt, &session, true),
                      "the recharge");
  // A missing "arrived" counts as not arrived.
  return json.value("arrived", false);
}

}  // namespace morvik::outside::accsmarket
