/*
 * Talks to the buy-accs supplier's HTTP API: balance, categories, paged goods, placing and polling
 * orders, and downloading delivered lines. Every method builds a URL under options_.base and goes
 * through call(). call() sends X-Api-Key via exchange, retries reads on network errors, 429 and
 * 5xx, maps statuses to Failure kinds and unwraps the success/data envelope. The methods then
 * check the shape of the data, turn prices into integer cents and throw Failure::garbage for
 * anything unexpected.
 */
#include "outside/buyaccs/buyaccs_client.hpp"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "outside/http_exchange.hpp"

namespace morvik::outside::buyaccs {

using nlohmann::json;

namespace {

// Upper bound on any amount, in cents; anything larger is refused as unreadable.
constexpr std::int64_t kMaxCents = 100'000'000'000;

// Accepts a JSON number, or a numeric string of at most 24 characters that strtod consumes whole.
// "12.5" and 12.5 both give 1250, while "12.5x", negatives, NaN and infinity give none. llround
// takes the nearest cent rather than truncating.
std::optional<std::int64_t> cents_of(const json& value) {
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 24) return std::nullopt;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number) || number < 0 || number * 100 > static_cast<double>(kMaxCents))
    return std::nullopt;
  return static_cast<std::int64_t>(std::llround(number * 100));
}

// Integers are returned as they are, other numbers are truncated toward zero, and strings go
// through stoll, which reads a leading number ("42abc" gives 42). Anything unreadable gives
// fallback.
std::int64_t integer_of(const json& value, std::int64_t fallback) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

// Strings come back as they are and integers in decimal, so an id sent as 42 or "42" reads the
// same; any other type gives empty.
std::string text_of(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

[[noreturn]] void garbage(const std::string& what) {
  throw BuyAccsError(Failure::garbage, "buy-accs 返回了无法识别的数据(" + what + ")");
}

// The origin part of an address: "https://host:port".
std::string origin_of(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  auto path = url.find('/', scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

struct Request {
  std::string url;
  std::optional<std::string> body;
  const char* what;
};

// The "data" of a successful reply; maps every failure to one BuyAccsError.
json call(const ClientOptions& options, const Request& request) {
  const std::vector<std::string> headers{"X-Api-Key: " + options.api_key};
  // A request with a body is tried once. For reads, e.g. read_retries 2 gives three attempts,
  // sleeping backoff and then twice backoff in between; a negative count means one attempt.
  const int attempts = request.body ? 1 : 1 + std::max(0, options.read_retries);
  for (int attempt = 0;; ++attempt) {
    const bool last = attempt + 1 >= attempts;
    Exchange reply;
    try {
      reply = exchange(request.url, headers, request.body, options.timeout);
    } catch (const ExchangeError& e) {
      if (last) throw BuyAccsError(Failure::unreachable, std::string("buy-accs 无法连接: ") + e.what());
      std::this_thread::sleep_for(options.backoff * (1 << attempt));
      continue;
    }
    // 429 and 5xx are retried, but on the last attempt they fall through to the status mapping
    // below.
    if ((reply.status == 429 || reply.status >= 500) && !last) {
      std::this_thread::sleep_for(options.backoff * (1 << attempt));
      continue;
    }
    json body = json::parse(reply.body, nullptr, false);
    std::string message;
    // The error message is read before the status checks so a refusal can quote it; it is capped
    // at 300 bytes.
    if (body.is_object() && body.contains("error")) {
      const json& error = body["error"];
      message = error.is_object()   ? text_of(error, "message")
                : error.is_string() ? error.get<std::string>()
                                    : "";
      if (message.size() > 300) message.resize(300);
    }
    // Auth failures, rate limiting and server errors are decided by status alone, before the
    // envelope is checked.
    if (reply.status == 401 || reply.status == 403)
      throw BuyAccsError(Failure::unauthorized,
                         "API Key 无效或已停用(HTTP " + std::to_string(reply.status) + ")");
    if (reply.status == 429) throw BuyAccsError(Failure::rate_limited, "buy-accs 限流,请稍后再试(HTTP 429)");
    if (reply.status >= 500)
      throw BuyAccsError(Failure::unreachable,
                         "buy-accs 服务异常(HTTP " + std::to_string(reply.status) + ")");
    if (!body.is_object() || !body.contains("success") || !body["success"].is_boolean())
      garbage(std::string(request.what) + ", HTTP " + std::to_string(reply.status));
    // A reply is a refusal when success is false, or when the status is 4xx even if success is
    // true.
    if (!body["success"].get<bool>() || reply.status >= 400)
      throw BuyAccsError(
          Failure::refused,
          message.empty() ? "buy-accs 拒绝了请求(HTTP " + std::to_string(reply.status) + ")" : message);
    if (!body.contains("data")) garbage(request.what);
    return body["data"];
  }
}

}  // namespace

std::int64_t BuyAccsClient::balance_cents() {
  json data = call(options_, {options_.base + "/api/v1/balance", std::nullopt, "balance"});
  if (!data.is_object() || !data.contains("balance")) garbage("balance");
  auto cents = cents_of(data["balance"]);
  if (!cents) garbage("balance");
  return *cents;
}

std::vector<SupplierCategory> BuyAccsClient::categories() {
  json data = call(options_, {options_.base + "/api/v1/categories", std::nullopt, "categories"});
  if (!data.is_array()) garbage("categories");
  std::vector<SupplierCategory> list;
  for (const auto& item : data) {
    if (!item.is_object() || !item.contains("id")) garbage("categories");
    // Missing ids read as 0. Malformed subcategories are skipped, whereas a malformed top-level
    // category throws.
    SupplierCategory category{integer_of(item["id"], 0), text_of(item, "name"), text_of(item, "alias"), {}};
    if (auto subs = item.find("subcategories"); subs != item.end() && subs->is_array())
      for (const auto& sub : *subs)
        if (sub.is_object() && sub.contains("id"))
          category.subcategories.push_back({integer_of(sub["id"], 0), text_of(sub, "name")});
    list.push_back(std::move(category));
  }
  return list;
}

GoodsPage BuyAccsClient::goods(std::int64_t category_id, std::optional<std::int64_t> subcategory_id,
                               std::int64_t page) {
  std::string url = options_.base + "/api/v1/goods?category_id=" + std::to_string(category_id);
  if (subcategory_id) url += "&subcategory_id=" + std::to_string(*subcategory_id);
  url += "&page=" + std::to_string(page);
  json data = call(options_, {url, std::nullopt, "goods"});
  if (!data.is_object() || !data.contains("items") || !data["items"].is_array()) garbage("goods");
  GoodsPage result;
  // page falls back to the requested page and pages to 1, and pages is never below 1.
  result.page = integer_of(data.value("page", json(page)), page);
  result.pages = std::max<std::int64_t>(1, integer_of(data.value("pages", json(1)), 1));
  for (const auto& item : data["items"]) {
    if (!item.is_object() || !item.contains("id") || !item.contains("price")) garbage("goods");
    Goods goods;
    goods.id = integer_of(item["id"], 0);
    goods.title = text_of(item, "title");
    auto price = cents_of(item["price"]);
    // Each item needs a positive id and a readable price. stock is clamped to at least 0 and
    // min_count to at least 1, and a non-numeric reject_rate reads as 0.
    if (goods.id <= 0 || !price) garbage("goods");
    goods.price_cents = *price;
    goods.stock = std::max<std::int64_t>(0, integer_of(item.value("stock", json(0)), 0));
    goods.reject_rate =
        item.value("reject_rate", json(0)).is_number() ? item["reject_rate"].get<double>() : 0;
    goods.min_count = std::max<std::int64_t>(1, integer_of(item.value("min_count", json(1)), 1));
    goods.url = text_of(item, "url");
    result.items.push_back(std::move(goods));
  }
  return result;
}

PlacedOrder BuyAccsClient::place_order(std::int64_t goods_id, std::int64_t count) {
  json body = {{"goods_id", goods_id}, {"count", count}};
  json data = call(options_, {options_.base + "/api/v1/orders", body.dump(), "order"});
  if (!data.is_object()) garbage("order");
  PlacedOrder order{text_of(data, "order_id"), text_of(data, "status"), 0, std::nullopt};
  auto total = data.contains("total_price") ? cents_of(data["total_price"]) : std::nullopt;
  // order_id must be 1 to 64 characters and total_price readable. balance is optional and stays
  // none when it is absent or unreadable.
  if (order.order_id.empty() || order.order_id.size() > 64 || !total) garbage("order");
  order.total_cents = *total;
  if (data.contains("balance")) order.balance_cents = cents_of(data["balance"]);
  return order;
}

OrderState BuyAccsClient::order(const std::string& order_id) {
  // The id goes into the URL path, so only letters, digits, '-' and '_' are accepted.
  for (char c : order_id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
      throw BuyAccsError(Failure::refused, "平台单号格式不对");
  json data = call(options_, {options_.base + "/api/v1/orders/" + order_id, std::nullopt, "order status"});
  if (!data.is_object()) garbage("order status");
  OrderState state{text_of(data, "order_id"), text_of(data, "status"), std::nullopt};
  if (state.status.empty()) garbage("order status");
  if (auto url = data.find("download_url"); url != data.end() && url->is_string() && !url->empty())
    state.download_url = url->get<std::string>();
  return state;
}

std::vector<std::string> BuyAccsClient::download(const std::string& download_url) {
  // The key goes only to the supplier itself: a link elsewhere is not followed.
  std::string url = download_url.starts_with("/") ? origin_of(options_.base) + download_url : download_url;
  if (origin_of(url).empty() || origin_of(url) != origin_of(options_.base))
    throw BuyAccsError(Failure::garbage, "download_url 不在 buy-accs 的地址下,已拒绝");
  json data = call(options_, {url, std::nullopt, "download"});
  if (!data.is_object() || !data.contains("lines") || !data["lines"].is_array()) garbage("download");
  std::vector<std::string> lines;
  for (const auto& line : data["lines"]) {
    // Every line must be a string, and lines are returned in the reply's order.
    if (!line.is_string()) garbage("download");
    lines.push_back(line.get<std::string>());
  }
  return lines;
}

}  // namespace morvik::outside::buyaccs
