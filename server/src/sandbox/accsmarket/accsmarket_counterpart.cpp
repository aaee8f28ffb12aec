#include "sandbox/accsmarket/accsmarket_counterpart.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "http/html_template.hpp"
#include "orders/sandbox_supplier.hpp"
#include "staff/token_crypto.hpp"
#include "util/url_codec.hpp"

namespace morvik::sandbox::accsmarket {

using http::HttpResponse;
using nlohmann::json;
using store::Connection;
namespace crypto = staff::crypto;

namespace {

constexpr std::int64_t kSessionMs = 24LL * 3600 * 1000;
constexpr std::int64_t kPaymentWindowMs = 60LL * 60 * 1000;
constexpr int kPageSize = 50;

struct Offer {
  std::string partner_id;
  double price;
  std::int64_t qty;
};

struct Item {
  std::int64_t id;
  std::string title, url, category, subcategory;
  double rating, reject_rate;
  std::int64_t sales;
  std::vector<Offer> offers;  // as listed, before sales
};

struct Section {
  const char* platform;
  const char* subcategory;
  const char* name;
};

// The demo shop's platforms, as the marketplace sorts them.
const Section kSections[] = {
    {"telegram", "Aged", "Telegram"},
    {"telegram", "Fresh", "Telegram"},
    {"telegram", "TData", "Telegram"},
    {"telegram", "Session+JSON", "Telegram"},
    {"gmail", "Aged", "Gmail"},
    {"gmail", "PVA", "Gmail"},
    {"gmail", "New", "Gmail"},
    {"instagram", "PVA", "Instagram"},
    {"instagram", "Aged", "Instagram"},
    {"instagram", "Followers", "Instagram"},
    {"twitter", "Aged", "Twitter"},
    {"twitter", "Fresh", "Twitter"},
    {"twitter", "Followers", "Twitter"},
    {"tiktok", "US", "TikTok"},
    {"tiktok", "Followers", "TikTok"},
    {"facebook", "Aged", "Facebook"},
    {"facebook", "BM", "Facebook"},
    {"facebook", "2FA", "Facebook"},
    {"reddit", "Aged", "Reddit"},
    {"reddit", "Karma", "Reddit"},
    {"linkedin", "Connections", "LinkedIn"},
    {"vk", "PVA", "VK"},
    {"odnoklassniki", "PVA", "Odnoklassniki"},
    {"games", "Discord", "Discord"},
    {"games", "Steam", "Steam"},
    {"other-accounts", "AI accounts", "ChatGPT"},
    {"other-accounts", "Snapchat", "Snapchat"},
    {"other-accounts", "Twitch", "Twitch"},
    {"other-emails", "Outlook", "Outlook"},
    {"other-emails", "Yahoo", "Yahoo"},
    {"other-emails", "GMX", "GMX"},
};

const char* kTraits[] = {"phone verified", "email verified",     "2FA enabled",
                         "aged 6+ months", "aged 2+ years",      "US IP",
                         "EU IP",          "with recovery mail", "profile filled",
                         "avatar set",     "cookies included",   "user-agent included",
                         "no spam block",  "warmed up 14 days",  "random country",
                         "female names"};

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::vector<Item> make_catalogue() {
  std::vector<Item> items;
  std::int64_t next_id = 40001;
  for (std::size_t s = 0; s < std::size(kSections); ++s) {
    const Section& section = kSections[s];
    const int count = 8 + static_cast<int>(mix(s * 7919) % 9);
    for (int i = 0; i < count; ++i) {
      std::uint64_t r = mix((s << 16) ^ static_cast<std::uint64_t>(i) ^ 0x5eed);
      Item item;
      item.id = next_id++;
      // Three different traits: a later pick that repeats one moves on.
      std::string traits;
      std::vector<std::size_t> picked;
      for (int t = 0; t < 3; ++t) {
        std::size_t trait = (r >> (t * 4)) % std::size(kTraits);
        while (std::find(picked.begin(), picked.end(), trait) != picked.end())
          trait = (trait + 1) % std::size(kTraits);
        picked.push_back(trait);
        if (t) traits += ", ";
        traits += kTraits[trait];
      }
      // "GMX accounts", not "GMX GMX accounts"; "ChatGPT AI accounts", not "… accounts accounts".
      const std::string_view sub = section.subcategory;
      std::string kind = sub == section.name ? std::string(section.name)
                                             : std::string(section.name) + " " + std::string(sub);
      if (!sub.ends_with("accounts")) kind += r % 5 == 0 ? "  accounts" : " accounts";
      // Some sellers pad their titles; the console collapses white space.
      item.title = kind + " | " + traits + " | lot " + std::to_string(i + 1);
      item.url = "/item/" + std::to_string(item.id) + "-" + section.platform;
      item.category = section.platform;
      item.subcategory = section.subcategory;
      item.rating = static_cast<double>(35 + (r >> 12) % 16) / 10.0;
      item.reject_rate = static_cast<double>((r >> 20) % 90) / 10.0;
      item.sales = static_cast<std::int64_t>((r >> 28) % 5000);
      const int sellers = 2 + static_cast<int>((r >> 36) % 4);
      const double base = 0.05 + static_cast<double>((r >> 40) % 800) / 100.0;
      for (int p = 0; p < sellers; ++p) {
        std::uint64_t q = mix(r + static_cast<std::uint64_t>(p));
        Offer offer;
        offer.partner_id = std::to_string(1001 + (q % 90));
        offer.price = std::round((base * (1.0 + static_cast<double>(q % 40) / 100.0)) * 1000) / 1000;
        offer.qty = (q >> 8) % 7 == 0 ? 0 : static_cast<std::int64_t>((q >> 16) % 400) + 1;
        bool duplicate = false;
        for (const auto& o : item.offers) duplicate |= o.partner_id == offer.partner_id;
        if (!duplicate) item.offers.push_back(offer);
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

struct Currency {
  std::string_view code, label;
  double usd_rate;  // USD per coin
};

Currency currency_of(std::string_view system) {
  static const std::map<std::string_view, Currency> kCurrencies = {
      {"105", {"105", "BNB", 600}},   {"109", {"109", "LTC", 80}},   {"113", {"113", "BCH", 400}},
      {"103", {"103", "BUSD", 1}},    {"106", {"106", "TRX", 0.25}}, {"108", {"108", "ZEC", 40}},
      {"110", {"110", "ETH", 3500}},  {"102", {"102", "USDT", 1}},   {"101", {"101", "USDC", 1}},
      {"100", {"100", "BUSD", 1}},    {"107", {"107", "XMR", 160}},  {"104", {"104", "USDTTRC20", 1}},
      {"111", {"111", "BTC", 95000}},
  };
  auto it = kCurrencies.find(system);
  return it == kCurrencies.end() ? Currency{} : it->second;
}

std::string iso_time(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return text;
}

double cents(double usd) {
  return std::round(usd * 1000) / 1000;
}

HttpResponse json_reply(int status, const json& body) {
  return HttpResponse::json(status, body);
}

HttpResponse text_reply(int status, std::string body, const char* type = "text/plain; charset=utf-8") {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", type);
  return response;
}

std::string cookie_of(const http::HttpRequest& request) {
  std::string_view cookies = request.header("cookie");
  constexpr std::string_view name = "am_session=";
  auto at = cookies.find(name);
  if (at == std::string_view::npos) return {};
  auto value = cookies.substr(at + name.size());
  return std::string(value.substr(0, value.find(';')));
}

}  // namespace

struct AccsMarketCounterpart::State {
  std::mutex mutex;
  std::vector<Item> catalogue = make_catalogue();
  std::string mode = "normal";
  int times = -1;  // requests left in `mode`; -1: until told otherwise
  std::int64_t delay_ms = 0;
  std::int64_t delivery_delay_ms = 0;
  bool delivery_fail = false;
  int rate_limit_downloads = 0;
  std::set<std::int64_t> out_of_stock;
  std::set<std::pair<std::int64_t, std::string>> vanished;

  const Item* item(std::int64_t id) const {
    auto it = std::lower_bound(catalogue.begin(), catalogue.end(), id,
                               [](const Item& i, std::int64_t v) { return i.id < v; });
    return it != catalogue.end() && it->id == id ? &*it : nullptr;
  }
  // The mode for this request, counting it down.
  std::string take_mode() {
    std::lock_guard lock(mutex);
    std::string current = mode;
    if (times > 0 && --times == 0) mode = "normal";
    return current;
  }
};

AccsMarketCounterpart::AccsMarketCounterpart(store::Database& db)
    : db_(db), state_(std::make_unique<State>()) {}
AccsMarketCounterpart::~AccsMarketCounterpart() = default;

namespace {

// The offers as they stand: what was listed, less what was sold, less what
// tests took away.
std::vector<Offer> live_offers(Connection& c, AccsMarketCounterpart::State& state, const Item& item) {
  std::vector<Offer> list;
  std::lock_guard lock(state.mutex);
  const bool empty = state.out_of_stock.contains(item.id);
  for (Offer offer : item.offers) {
    if (state.vanished.contains({item.id, offer.partner_id})) continue;
    auto sold = c.prepare("SELECT sold FROM sandbox_accs_sold WHERE item_id = ?1 AND partner_id = ?2");
    sold.bind(1, item.id).bind(2, offer.partner_id);
    if (sold.step()) offer.qty = std::max<std::int64_t>(0, offer.qty - sold.integer(0));
    if (empty) offer.qty = 0;
    list.push_back(offer);
  }
  return list;
}

json offers_json(const std::vector<Offer>& offers) {
  json list = json::array();
  for (const auto& o : offers)
    list.push_back({{"partner_id", o.partner_id}, {"price", o.price}, {"qty", o.qty}});
  return list;
}

json item_json(const Item& item, const std::vector<Offer>& offers) {
  std::int64_t stock = 0;
  double price = 0;
  for (const auto& o : offers)
    if (o.qty > 0) {
      stock += o.qty;
      if (price == 0 || o.price < price) price = o.price;
    }
  return {{"id", item.id},
          {"title", item.title},
          {"url", item.url},
          {"category", item.category},
          {"subcategory", item.subcategory},
          {"price", price},
          {"stock", stock},
          {"rating", item.rating},
          {"reject_rate", item.reject_rate},
          {"sales", item.sales}};
}

std::optional<std::string> session_email(Connection& c, const std::string& cookie) {
  if (cookie.empty() || cookie.size() > 128) return std::nullopt;
  auto stmt = c.prepare("SELECT email FROM sandbox_accs_sessions WHERE cookie_hash = ?1 AND expires_at > ?2");
  stmt.bind(1, crypto::sha256_hex(cookie)).bind(2, store::now_ms());
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// An order's state as the marketplace shows it: delivered once the seller's
// delay has passed.
std::string order_status(const std::string& stored, std::optional<std::int64_t> deliver_at) {
  if (stored == "paid" && deliver_at && *deliver_at <= store::now_ms()) return "delivered";
  return stored;
}

std::string origin_of(const http::HttpRequest& request) {
  std::string host(request.header("host"));
  for (char ch : host)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != ':' && ch != '[' &&
        ch != ']')
      return "http://127.0.0.1";
  return "http://" + host;
}

}  // namespace

std::optional<payments::Settlement> AccsMarketCounterpart::settle(const std::string& payment_id) {
  if (!payment_id.starts_with("AMP")) return std::nullopt;
  State& state = *state_;
  return db_.write([&](Connection& c) -> std::optional<payments::Settlement> {
    auto stmt = c.prepare(
        "SELECT kind, reference, email, amount_usd, status FROM sandbox_accs_payments WHERE payment_id = ?1");
    stmt.bind(1, payment_id);
    if (!stmt.step()) return std::nullopt;
    const std::string kind = stmt.text(0), reference = stmt.text(1), email = stmt.text(2);
    const double amount = stmt.real(3);
    if (stmt.text(4) != "waiting") return payments::Settlement::already_settled;
    c.prepare("UPDATE sandbox_accs_payments SET status = 'finished' WHERE payment_id = ?1")
        .bind(1, payment_id)
        .run();
    if (kind == "recharge") {
      c.prepare("UPDATE sandbox_accs_accounts SET balance = balance + ?2 WHERE email = ?1")
          .bind(1, email)
          .bind(2, amount)
          .run();
      return payments::Settlement::settled;
    }
    auto order = c.prepare("SELECT quantity FROM sandbox_accs_orders WHERE order_id = ?1");
    order.bind(1, reference);
    if (!order.step()) return payments::Settlement::settled;
    const std::int64_t quantity = order.integer(0);
    std::string credentials;
    for (std::int64_t i = 0; i < quantity; ++i) credentials += (i ? "\n" : "") + orders::sandbox_credential();
    std::int64_t delay;
    bool fail;
    {
      std::lock_guard lock(state.mutex);
      delay = state.delivery_delay_ms;
      fail = state.delivery_fail;
    }
    const std::int64_t now = store::now_ms();
    c.prepare(
         "UPDATE sandbox_accs_orders SET status = ?2, credentials = ?3, paid_at = ?4, deliver_at = ?5 "
         "WHERE order_id = ?1")
        .bind(1, reference)
        .bind(2, fail ? "failed" : "paid")
        .bind(3, fail ? std::optional<std::string>() : std::optional(credentials))
        .bind(4, now)
        .bind(5, now + delay)
        .run();
    return payments::Settlement::settled;
  });
}

void AccsMarketCounterpart::add_routes(http::Router& router) {
  State& state = *state_;
  store::Database& db = db_;
  const std::string mount(kMountPath);

  // Every marketplace request passes the test controls first.
  auto disturbed = [&state](const http::HttpRequest& request) -> std::optional<HttpResponse> {
    std::int64_t delay;
    {
      std::lock_guard lock(state.mutex);
      delay = state.delay_ms;
    }
    if (delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(delay, 30000)));
    (void)request;
    const std::string mode = state.take_mode();
    if (mode == "fail") return json_reply(500, {{"error", "Internal server error"}});
    if (mode == "garbage") return text_reply(200, "}{ not json at all", "application/json");
    if (mode == "html")
      return text_reply(200, "<!doctype html><html><body><h1>Maintenance</h1></body></html>", "text/html");
    if (mode == "block") {
      HttpResponse response = text_reply(403,
                                         "<!DOCTYPE html><html><head><title>Just a moment...</title></head>"
                                         "<body>Checking your browser</body></html>",
                                         "text/html; charset=UTF-8");
      response.set_header("cf-ray", "8f00sandbox-FRA");
      return response;
    }
    return std::nullopt;
  };

  router.add(
      {"GET", mount + "/", access::Access::Public, http::Body::none, true},
      [&state, &db, mount, disturbed](const http::Call& call) -> HttpResponse {
        const auto& request = call.request;
        const std::string path = request.path.substr(mount.size());
        if (path.starts_with("/pay/")) {
          const std::string id = path.substr(5, 40);
          auto page = db.read([&](Connection& c) -> std::optional<std::string> {
            auto stmt = c.prepare(
                "SELECT amount_usd, pay_currency, pay_address, pay_amount, status FROM sandbox_accs_payments "
                "WHERE payment_id = ?1");
            stmt.bind(1, id);
            if (!stmt.step()) return std::nullopt;
            const bool paid = stmt.text(4) == "finished";
            return "<!doctype html><meta charset=\"utf-8\"><title>AccsMarket payment</title>"
                   "<h1>AccsMarket payment " +
                   http::html_escape(id) + "</h1><p>Amount: $" +
                   http::html_escape(std::to_string(stmt.real(0))) + "</p><p>Send " +
                   http::html_escape(stmt.text(3)) + " " + http::html_escape(stmt.text(1)) + " to <code>" +
                   http::html_escape(stmt.text(2)) + "</code></p>" +
                   (paid ? "<p id=\"paid\">Paid</p>"
                         : "<form method=\"post\"><button type=\"submit\">Pay (sandbox)</button></form>");
          });
          if (!page) return http::html_page(404, "<!doctype html><p>Unknown payment</p>");
          return http::html_page(200, *page);
        }
        if (auto d = disturbed(request)) return *d;
        if (path == "/login")
          return json_reply(200, {{"csrf", crypto::random_token().substr(0, 32)},
                                  {"challenge", crypto::random_token().substr(0, 24)}});
        const std::string cookie = cookie_of(request);
        if (path == "/account") {
          return db.read([&](Connection& c) {
            auto email = session_email(c, cookie);
            if (!email) return json_reply(401, {{"error", "Please log in"}});
            auto stmt = c.prepare("SELECT balance FROM sandbox_accs_accounts WHERE email = ?1");
            stmt.bind(1, *email);
            double balance = stmt.step() ? stmt.real(0) : 0;
            return json_reply(200, {{"email", *email}, {"balance", cents(balance)}});
          });
        }
        if (path == "/catalogue") {
          json sections = json::array();
          for (const auto& s : kSections)
            sections.push_back({{"platform", s.platform}, {"subcategory", s.subcategory}});
          return json_reply(200, {{"sections", sections}});
        }
        if (path == "/catalogue/items") {
          const std::string platform = url::query_value(request.query, "platform").value_or("");
          const std::string sub = url::query_value(request.query, "subcategory").value_or("");
          int page = 1;
          try {
            page = std::max(1, std::stoi(url::query_value(request.query, "page").value_or("1")));
          } catch (...) {
          }
          return db.read([&](Connection& c) {
            std::vector<const Item*> matching;
            for (const auto& item : state.catalogue)
              if (item.category == platform && item.subcategory == sub) matching.push_back(&item);
            const int pages = std::max(1, static_cast<int>((matching.size() + kPageSize - 1) / kPageSize));
            json items = json::array();
            for (std::size_t i = static_cast<std::size_t>(page - 1) * kPageSize;
                 i < matching.size() && i < static_cast<std::size_t>(page) * kPageSize; ++i)
              items.push_back(item_json(*matching[i], live_offers(c, state, *matching[i])));
            return json_reply(200, {{"items", items}, {"pages", pages}, {"page", page}});
          });
        }
        if (path.starts_with("/items/") && path.ends_with("/offers")) {
          std::int64_t id = 0;
          try {
            id = std::stoll(path.substr(7));
          } catch (...) {
          }
          const Item* item = state.item(id);
          if (!item) return json_reply(404, {{"error", "No such item"}});
          return db.read([&](Connection& c) {
            return json_reply(200, {{"offers", offers_json(live_offers(c, state, *item))}});
          });
        }
        if (path.starts_with("/payments/")) {
          const std::string id = path.substr(10, 40);
          return db.read([&](Connection& c) {
            auto stmt = c.prepare(
                "SELECT p.status, p.pay_address, p.pay_amount, p.pay_currency, p.amount_usd, p.created_at, "
                "p.expires_at, p.reference FROM sandbox_accs_payments p WHERE p.payment_id = ?1");
            stmt.bind(1, id);
            if (!stmt.step()) return json_reply(404, {{"error", "No such payment"}});
            std::string status = stmt.text(0);
            if (status == "waiting" && stmt.integer(6) < store::now_ms()) status = "expired";
            const bool paid = status == "finished";
            return json_reply(200, {{"payment_id", id},
                                    {"payment_status", status},
                                    {"order_id", stmt.text(7)},
                                    {"pay_address", stmt.text(1)},
                                    {"pay_amount", stmt.text(2)},
                                    {"pay_currency", stmt.text(3)},
                                    {"actually_paid", paid ? stmt.text(2) : "0"},
                                    {"outcome_amount", paid ? cents(stmt.real(4)) : 0.0},
                                    {"outcome_currency", "usdttrc20"},
                                    {"purchase_id", "5" + id.substr(3)},
                                    {"expiration_estimate_date", iso_time(stmt.integer(6))},
                                    {"payin_extra_id", nullptr}});
          });
        }
        if (path == "/orders") {
          return db.read([&](Connection& c) {
            auto email = session_email(c, cookie);
            if (!email) return json_reply(401, {{"error", "Please log in"}});
            auto stmt = c.prepare(
                "SELECT order_id, item_id, title, partner_id, quantity, total, payment_id, status, "
                "deliver_at, created_at FROM sandbox_accs_orders WHERE email = ?1 ORDER BY created_at DESC");
            stmt.bind(1, *email);
            json list = json::array();
            while (stmt.step())
              list.push_back({{"order_id", stmt.text(0)},
                              {"item_id", stmt.integer(1)},
                              {"title", stmt.text(2)},
                              {"partner_id", stmt.text(3)},
                              {"quantity", stmt.integer(4)},
                              {"total", stmt.real(5)},
                              {"payment_id", stmt.optional_text(6).value_or("")},
                              {"status", order_status(stmt.text(7), stmt.optional_integer(8))},
                              {"created_at", stmt.integer(9)}});
            return json_reply(200, {{"orders", list}});
          });
        }
        if (path.starts_with("/orders/") && path.ends_with("/download")) {
          const std::string id = path.substr(8, path.size() - 8 - 9);
          {
            std::lock_guard lock(state.mutex);
            if (state.rate_limit_downloads > 0) {
              --state.rate_limit_downloads;
              // The marketplace says so in the body of an ordinary page.
              return text_reply(200,
                                "You cannot download orders so often. Please wait 60 seconds and try again.");
            }
          }
          return db.read([&](Connection& c) {
            auto email = session_email(c, cookie);
            if (!email) return json_reply(401, {{"error", "Please log in"}});
            auto stmt = c.prepare(
                "SELECT status, credentials, deliver_at FROM sandbox_accs_orders WHERE order_id = ?1 AND "
                "email = ?2");
            stmt.bind(1, id).bind(2, *email);
            if (!stmt.step()) return json_reply(404, {{"error", "No such order"}});
            const std::string status = order_status(stmt.text(0), stmt.optional_integer(2));
            if (status == "failed")
              return json_reply(410, {{"error", "The seller could not deliver this order"}});
            if (status != "delivered") return json_reply(425, {{"error", "Not delivered yet"}});
            return text_reply(200, stmt.optional_text(1).value_or("") + "\n");
          });
        }
        if (path.starts_with("/recharges/")) {
          const std::string id = path.substr(11, 40);
          return db.read([&](Connection& c) {
            if (!session_email(c, cookie)) return json_reply(401, {{"error", "Please log in"}});
            auto stmt = c.prepare(
                "SELECT status FROM sandbox_accs_payments WHERE payment_id = ?1 AND kind = 'recharge'");
            stmt.bind(1, id);
            if (!stmt.step()) return json_reply(404, {{"error", "No such recharge"}});
            return json_reply(200, {{"arrived", stmt.text(0) == "finished"}});
          });
        }
        return json_reply(404, {{"error", "Not found"}});
      });

  router.add(
      {"POST", mount + "/", access::Access::Public, http::Body::raw, true},
      [this, &state, &db, mount, disturbed](const http::Call& call) -> HttpResponse {
        const auto& request = call.request;
        const std::string path = request.path.substr(mount.size());
        if (path.starts_with("/pay/")) {
          const std::string id = path.substr(5, 40);
          settle(id);
          HttpResponse response;
          response.status = 303;
          response.set_header("Location", mount + "/pay/" + id);
          return response;
        }
        json body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) body = json::object();
        if (path == "/control") {
          std::lock_guard lock(state.mutex);
          if (body.value("reset", false)) {
            state.mode = "normal";
            state.times = -1;
            state.delay_ms = state.delivery_delay_ms = 0;
            state.delivery_fail = false;
            state.rate_limit_downloads = 0;
            state.out_of_stock.clear();
            state.vanished.clear();
          }
          if (body.contains("mode") && body["mode"].is_string()) {
            state.mode = body["mode"].get<std::string>();
            state.times =
                body.contains("times") && body["times"].is_number_integer() ? body["times"].get<int>() : -1;
          }
          if (body.contains("delayMs") && body["delayMs"].is_number_integer())
            state.delay_ms = body["delayMs"].get<std::int64_t>();
          if (body.contains("deliveryDelayMs") && body["deliveryDelayMs"].is_number_integer())
            state.delivery_delay_ms = body["deliveryDelayMs"].get<std::int64_t>();
          if (body.contains("deliveryFail") && body["deliveryFail"].is_boolean())
            state.delivery_fail = body["deliveryFail"].get<bool>();
          if (body.contains("rateLimitDownloads") && body["rateLimitDownloads"].is_number_integer())
            state.rate_limit_downloads = body["rateLimitDownloads"].get<int>();
          if (body.contains("outOfStock") && body["outOfStock"].is_number_integer())
            state.out_of_stock.insert(body["outOfStock"].get<std::int64_t>());
          if (body.contains("vanishOffer") && body["vanishOffer"].is_object())
            state.vanished.insert({body["vanishOffer"].value("itemId", std::int64_t{0}),
                                   body["vanishOffer"].value("partnerId", std::string())});
          return json_reply(200, {{"ok", true}, {"mode", state.mode}});
        }
        if (path == "/accounts") {
          const std::string email = body.value("email", std::string());
          const std::string password = body.value("password", std::string());
          if (email.empty() || password.empty() || email.size() > 254 || password.size() > 256)
            return json_reply(400, {{"error", "email and password are required"}});
          const std::string salt = crypto::random_token().substr(0, 16);
          db.write([&](Connection& c) {
            c.prepare(
                 "INSERT INTO sandbox_accs_accounts (email, password_hash, salt, balance) VALUES (?1, ?2, "
                 "?3, ?4) "
                 "ON CONFLICT (email) DO UPDATE SET password_hash = excluded.password_hash, salt = "
                 "excluded.salt, "
                 "balance = excluded.balance")
                .bind(1, email)
                .bind(2, crypto::sha256_hex(salt + password))
                .bind(3, salt)
                .bind(4, body.value("balance", 0.0))
                .run();
          });
          return json_reply(200, {{"ok", true}});
        }
        if (auto d = disturbed(request)) return *d;
        if (path == "/login/challenge") {
          const std::string challenge = body.value("challenge", std::string());
          if (challenge.empty()) return json_reply(400, {{"error", "challenge missing"}});
          return json_reply(200, {{"token", "robot-ok-" + challenge}});
        }
        if (path == "/login") {
          const std::string email = body.value("email", std::string());
          const std::string password = body.value("password", std::string());
          if (!body.value("captcha", std::string()).starts_with("robot-ok-") ||
              body.value("csrf", std::string()).empty())
            return json_reply(400, {{"error", "Robot check failed"}, {"code", "ROBOT_FAILED"}});
          return db.write([&](Connection& c) {
            auto stmt = c.prepare("SELECT password_hash, salt FROM sandbox_accs_accounts WHERE email = ?1");
            stmt.bind(1, email);
            if (!stmt.step())
              return json_reply(401, {{"error", "No account with this e-mail"}, {"code", "EMAIL_NOT_FOUND"}});
            if (!crypto::same_text(stmt.text(0), crypto::sha256_hex(stmt.text(1) + password)))
              return json_reply(401, {{"error", "Wrong password"}, {"code", "WRONG_PASSWORD"}});
            const std::string cookie = crypto::random_token();
            const std::int64_t expires = store::now_ms() + kSessionMs;
            c.prepare(
                 "INSERT INTO sandbox_accs_sessions (cookie_hash, email, expires_at) VALUES (?1, ?2, ?3)")
                .bind(1, crypto::sha256_hex(cookie))
                .bind(2, email)
                .bind(3, expires)
                .run();
            return json_reply(200, {{"session", cookie}, {"expiresAt", expires}});
          });
        }
        const std::string cookie = cookie_of(request);
        if (path == "/orders") {
          const std::int64_t item_id = body.value("item_id", std::int64_t{0});
          const std::string partner = body.value("partner_id", std::string());
          const std::int64_t quantity = body.value("quantity", std::int64_t{0});
          const std::string system = body.value("payment_system", std::string());
          const double max_price = body.value("max_price", 0.0);
          const Item* item = state.item(item_id);
          if (!item) return json_reply(404, {{"error", "No such item"}});
          if (quantity < 1 || quantity > 10000) return json_reply(400, {{"error", "Bad quantity"}});
          if (system != "34" && currency_of(system).code.empty())
            return json_reply(400, {{"error", "Unknown payment system"}});
          const std::string origin = origin_of(request);
          return db.write([&](Connection& c) {
            auto email = session_email(c, cookie);
            if (!email) return json_reply(401, {{"error", "Please log in"}});
            auto offers = live_offers(c, state, *item);
            auto offer = std::find_if(offers.begin(), offers.end(),
                                      [&](const Offer& o) { return o.partner_id == partner; });
            if (offer == offers.end() || offer->qty < quantity ||
                (max_price > 0 && offer->price > max_price + 1e-9))
              return json_reply(409, {{"error", "The seller's offer has changed"},
                                      {"code", "OFFER_CHANGED"},
                                      {"offers", offers_json(offers)}});
            const double total = cents(offer->price * static_cast<double>(quantity));
            const std::int64_t now = store::now_ms();
            const std::string order_id = "7" + crypto::random_digits(8);
            double have = 0;
            if (system == "34") {
              auto balance = c.prepare("SELECT balance FROM sandbox_accs_accounts WHERE email = ?1");
              balance.bind(1, *email);
              have = balance.step() ? balance.real(0) : 0;
              if (have + 1e-9 < total)
                return json_reply(402, {{"error", "Insufficient balance"}, {"code", "INSUFFICIENT_BALANCE"}});
            }
            c.prepare(
                 "INSERT INTO sandbox_accs_sold (item_id, partner_id, sold) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (item_id, partner_id) DO UPDATE SET sold = sold + excluded.sold")
                .bind(1, item_id)
                .bind(2, partner)
                .bind(3, quantity)
                .run();
            auto insert = [&](const std::string& status, std::optional<std::string> payment_id,
                              std::optional<std::string> credentials,
                              std::optional<std::int64_t> deliver_at) {
              c.prepare(
                   "INSERT INTO sandbox_accs_orders (order_id, email, item_id, title, partner_id, quantity, "
                   "total, "
                   "payment_id, status, credentials, paid_at, deliver_at, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
                  .bind(1, order_id)
                  .bind(2, *email)
                  .bind(3, item_id)
                  .bind(4, item->title)
                  .bind(5, partner)
                  .bind(6, quantity)
                  .bind(7, total)
                  .bind(8, payment_id)
                  .bind(9, status)
                  .bind(10, credentials)
                  .bind(11, deliver_at ? std::optional(now) : std::nullopt)
                  .bind(12, deliver_at)
                  .bind(13, now)
                  .run();
            };
            if (system == "34") {
              c.prepare("UPDATE sandbox_accs_accounts SET balance = balance - ?2 WHERE email = ?1")
                  .bind(1, *email)
                  .bind(2, total)
                  .run();
              std::string credentials;
              for (std::int64_t i = 0; i < quantity; ++i)
                credentials += (i ? "\n" : "") + orders::sandbox_credential();
              std::int64_t delay;
              bool fail;
              {
                std::lock_guard lock(state.mutex);
                delay = state.delivery_delay_ms;
                fail = state.delivery_fail;
              }
              insert(fail ? "failed" : "paid", std::nullopt, credentials, now + delay);
              return json_reply(200, {{"order_id", order_id},
                                      {"paid", true},
                                      {"total", total},
                                      {"balance", cents(have - total)}});
            }
            const Currency currency = currency_of(system);
            const std::string payment_id = "AMP" + crypto::random_digits(10);
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.8f", total / currency.usd_rate);
            const std::string address = "sb1q" + crypto::random_token().substr(0, 34);
            c.prepare(
                 "INSERT INTO sandbox_accs_payments (payment_id, kind, reference, email, amount_usd, "
                 "pay_currency, "
                 "pay_address, pay_amount, status, created_at, expires_at) "
                 "VALUES (?1, 'order', ?2, ?3, ?4, ?5, ?6, ?7, 'waiting', ?8, ?9)")
                .bind(1, payment_id)
                .bind(2, order_id)
                .bind(3, *email)
                .bind(4, total)
                .bind(5, std::string(currency.label))
                .bind(6, address)
                .bind(7, std::string(amount))
                .bind(8, now)
                .bind(9, now + kPaymentWindowMs)
                .run();
            insert("pending", payment_id, std::nullopt, std::nullopt);
            return json_reply(200, {{"order_id", order_id},
                                    {"paid", false},
                                    {"total", total},
                                    {"payment_id", payment_id},
                                    {"payment_url", origin + mount + "/pay/" + payment_id},
                                    {"pay_address", address},
                                    {"pay_amount", amount},
                                    {"pay_currency", currency.label},
                                    {"expiration_estimate_date", iso_time(now + kPaymentWindowMs)}});
          });
        }
        if (path == "/recharges") {
          const double sum = body.value("sum_usd", 0.0);
          const std::string system = body.value("payment_system", std::string());
          const Currency currency = currency_of(system);
          if (!(sum > 0 && sum <= 10000) || currency.code.empty())
            return json_reply(400, {{"error", "Bad amount or currency"}});
          const std::string origin = origin_of(request);
          return db.write([&](Connection& c) {
            auto email = session_email(c, cookie);
            if (!email) return json_reply(401, {{"error", "Please log in"}});
            const std::string payment_id = "AMP" + crypto::random_digits(10);
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.8f", sum / currency.usd_rate);
            const std::string address = "sb1q" + crypto::random_token().substr(0, 34);
            const std::int64_t now = store::now_ms();
            c.prepare(
                 "INSERT INTO sandbox_accs_payments (payment_id, kind, reference, email, amount_usd, "
                 "pay_currency, "
                 "pay_address, pay_amount, status, created_at, expires_at) "
                 "VALUES (?1, 'recharge', ?1, ?2, ?3, ?4, ?5, ?6, 'waiting', ?7, ?8)")
                .bind(1, payment_id)
                .bind(2, *email)
                .bind(3, sum)
                .bind(4, std::string(currency.label))
                .bind(5, address)
                .bind(6, std::string(amount))
                .bind(7, now)
                .bind(8, now + kPaymentWindowMs)
                .run();
            return json_reply(200, {{"id", payment_id},
                                    {"pay_address", address},
                                    {"pay_amount", amount},
                                    {"pay_currency", currency.label},
                                    {"payment_url", origin + mount + "/pay/" + payment_id}});
          });
        }
        return json_reply(404, {{"error", "Not found"}});
      });
}

}  // namespace morvik::sandbox::accsmarket
