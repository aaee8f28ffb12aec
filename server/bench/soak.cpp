// Soak under crashes: the real morvik-server (--sandbox) on a database file
// takes a mix of balance purchases, WeChat orders paid through the sandbox,
// recharges and chat messages while it is killed with SIGKILL every few
// seconds and started again on the same file. After each restart the data
// must hold: the file is intact, every answered order and message is there,
// no purchase happened twice, paid orders stay paid and every wallet equals
// its ledger. A client retries an unanswered request with the same
// Idempotency-Key, as the storefront does.
//   morvik-soak SECONDS   (the morvik-server of this build tree)
// Prints its figures; exits 1 on the first broken rule.
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "channel/payload_transformer.hpp"
#include "harness/http_client.hpp"
#include "harness/server_process.hpp"
#include "harness/temp_dir.hpp"

namespace {

using namespace morvik;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

[[noreturn]] void broken(const std::string& rule) {
  std::fprintf(stderr, "soak: BROKEN: %s\n", rule.c_str());
  std::exit(1);
}

class Shop {
 public:
  explicit Shop(const std::filesystem::path& dir) : dir_(dir) { start(); }

  void start() {
    std::lock_guard lock(mutex_);
    process_ = std::make_unique<test::ServerProcess>(
        dir_, std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", (dir_ / "soak.db").string(),
                                       "--sandbox"});
    base_ = process_->wait_until_listening();
    if (base_.empty()) broken("the service did not start: " + process_->log());
  }
  // From the killer thread, at any moment of a request.
  void crash() {
    std::lock_guard lock(mutex_);
    kill(process_->pid(), SIGKILL);
  }
  // After a request got no answer: reaps the killed process and starts anew.
  void restart() {
    {
      // Killed already, or stuck: either way it goes now.
      std::lock_guard lock(mutex_);
      kill(process_->pid(), SIGKILL);
      process_->wait_for_exit();
    }
    start();
  }

  // nullopt: no answer (the service was down).
  std::optional<test::Reply> post(const std::string& path, const json& body, const std::string& key = {}) {
    std::vector<std::string> headers;
    if (!key.empty()) headers.push_back("Idempotency-Key: " + key);
    auto reply = client_.post_json(base_ + path, body, headers);
    if (reply.status == 0) return std::nullopt;
    return reply;
  }
  // {"data": ...}, {"error": ...}, or nullopt without an answer.
  std::optional<json> mutation(const std::string& path, const json& input, const std::string& key = {}) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!key.empty()) headers.push_back("Idempotency-Key: " + key);
    auto reply = client_.fetch(
        base_ + "/rpc/" + path + "?batch=1",
        {"POST", json{{"0", transformer_.serialize(structured::Value(input))}}.dump(), headers});
    if (reply.status == 0) return std::nullopt;
    auto list = reply.json_or_discarded();
    if (!list.is_array() || list.empty()) return std::nullopt;
    if (list[0].contains("error"))
      return json{{"error", transformer_.deserialize(list[0]["error"].get<std::string>()).to_json()}};
    return json{{"data", transformer_.deserialize(list[0]["result"]["data"].get<std::string>()).to_json()}};
  }
  test::Reply get(const std::string& path) { return client_.get(base_ + path); }

  // Until it answers, across crashes (the next restart is the caller's).
  json must(const std::string& path, const json& input) {
    for (int i = 0; i < 50; ++i) {
      if (auto answer = mutation(path, input)) return *answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    broken(path + " never answered");
  }

 private:
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::unique_ptr<test::ServerProcess> process_;
  std::string base_;
  test::HttpClient client_;
  channel::PayloadTransformer transformer_{*channel::PayloadKey::from_hex(test::kPayloadKey)};
};

std::int64_t scalar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) broken("sql: " + sql);
  std::int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  return value;
}

std::string text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) broken("sql: " + sql);
  std::string value;
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return value;
}

// What the client was told; the database must agree after every restart.
struct Told {
  std::set<std::string> orders;          // answered order numbers
  std::set<std::string> paid;            // orders the sandbox confirmed paid
  std::set<std::string> recharges_paid;  // recharges the sandbox confirmed
  std::int64_t purchases_answered = 0;   // balance purchases with an answer
  std::int64_t purchases_cut_off = 0;    // sent, no answer ever (outcome unknown)
  std::int64_t messages = 0;             // chat messages answered
};

void check(const std::filesystem::path& file, const Told& told) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    broken("cannot open the file");
  sqlite3_busy_timeout(db, 5000);
  if (text(db, "PRAGMA integrity_check") != "ok") broken("integrity_check");
  for (const auto& id : told.orders) {
    std::int64_t status = scalar(db, "SELECT status FROM orders WHERE order_id = '" + id + "'");
    if (status < 0) broken("answered order " + id + " is gone");
    if (told.paid.count(id) && status != 1) broken("paid order " + id + " is not paid");
  }
  for (const auto& id : told.recharges_paid)
    if (scalar(db, "SELECT credited_at IS NOT NULL FROM recharges WHERE order_id = '" + id + "'") != 1)
      broken("paid recharge " + id + " was not credited");
  std::int64_t balance_orders =
      scalar(db, "SELECT COUNT(*) FROM orders WHERE balance_customer_id IS NOT NULL");
  if (balance_orders < told.purchases_answered ||
      balance_orders > told.purchases_answered + told.purchases_cut_off)
    broken("balance purchases: " + std::to_string(balance_orders) + " in the file, " +
           std::to_string(told.purchases_answered) + " answered");
  if (scalar(db,
             "SELECT COUNT(*) FROM customers c WHERE balance_cents != (SELECT COALESCE(SUM(delta_cents), 0) "
             "FROM ledger_entries l WHERE l.customer_id = c.id)") != 0)
    broken("a wallet differs from its ledger");
  if (scalar(db, "SELECT COUNT(*) FROM customers WHERE balance_cents < 0") != 0)
    broken("a wallet below zero");
  if (scalar(db,
             "SELECT COUNT(*) FROM (SELECT memo FROM ledger_entries WHERE type = 'recharge' GROUP BY memo "
             "HAVING COUNT(*) > 1)") != 0)
    broken("a recharge credited twice");
  if (scalar(db,
             "SELECT COUNT(*) FROM (SELECT secret FROM credentials WHERE sold_at IS NOT NULL GROUP BY secret "
             "HAVING COUNT(DISTINCT order_id) > 1)") != 0)
    broken("a credential sold twice");
  if (scalar(db, "SELECT COUNT(*) FROM support_messages WHERE role = 'user'") < told.messages)
    broken("answered chat messages are gone");
  sqlite3_close(db);
}

std::string random_key(std::mt19937_64& random) {
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvik-soak SECONDS\n");
    return 2;
  }
  const auto seconds = std::chrono::seconds(std::stoi(argv[1]));
  test::TempDir dir;
  Shop shop(dir.path());
  std::mt19937_64 random(std::random_device{}());
  Told told;

  // One customer with a wallet, logged in by mailed code.
  const std::string email = "soak@example.com";
  shop.must("account.requestLoginCode", {{"email", email}, {"locale", "en"}});
  auto mails = shop.get("/api/sandbox/mail?to=" + email).json();
  std::smatch match;
  std::string mail_text = mails.at(0).value("text", "");
  if (!std::regex_search(mail_text, match, std::regex(R"(\b\d{6}\b)"))) broken("no code mailed");
  std::string token =
      shop.must("account.verifyLoginCode", {{"email", email}, {"code", match.str()}})["data"]["token"];
  std::string chat = shop.must("customerService.ensureSession", {{"locale", "en"}})["data"]["sessionId"];

  const json purchase = {
      {"sessionToken", token},        {"productId", 1}, {"num", 1}, {"subcategory", "tg-protocol"},
      {"variantExternalId", "tg-us"}, {"locale", "en"}};
  const json order = {{"product_id", 1},
                      {"num", 1},
                      {"email", email},
                      {"payment", "微信"},
                      {"subcategory", "tg-protocol"},
                      {"variantExternalId", "tg-us"},
                      {"locale", "en"}};
  std::int64_t ops = 0, unanswered = 0;
  std::atomic<std::int64_t> kills = 0;
  const auto start = Clock::now();
  std::atomic<bool> done = false;
  // kill -9 every 2 to 4 seconds, whatever the service is doing.
  std::thread killer([&] {
    std::mt19937_64 pause(random());
    while (!done) {
      auto until = Clock::now() + std::chrono::milliseconds(2000 + pause() % 2000);
      while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (done) break;
      shop.crash();
      ++kills;
    }
  });
  // A request without an answer is sent again with its key after the restart.
  std::optional<std::pair<std::string, std::string>> open_attempt;  // kind, key
  auto lost = [&](const std::string& kind, const std::string& key) {
    open_attempt = {kind, key};
    ++unanswered;
    shop.restart();
    check(dir.path() / "soak.db", told);
  };

  while (Clock::now() - start < seconds) {
    ++ops;
    std::string kind = open_attempt
                           ? open_attempt->first
                           : std::vector<std::string>{"buy", "order", "recharge", "chat"}[random() % 4];
    std::string key = open_attempt ? open_attempt->second : random_key(random);
    open_attempt.reset();
    if (kind == "buy") {
      auto reply = shop.post("/api/orders/balance", purchase, key);
      if (!reply) {
        lost(kind, key);
        continue;
      }
      if (reply->status == 200) {
        told.orders.insert(reply->json()["order_id"].get<std::string>());
        ++told.purchases_answered;
      } else if (reply->status == 409 && reply->body.find("Idempotency-Key") != std::string::npos) {
        ++told.purchases_cut_off;  // cut off by a crash: it may or may not have bought
      }
    } else if (kind == "order") {
      auto created = shop.mutation("orders.create", order, key);
      if (!created) {
        lost(kind, key);
        continue;
      }
      if (!created->contains("data")) continue;
      std::string id = (*created)["data"]["order_id"];
      told.orders.insert(id);
      auto paid = shop.post("/api/sandbox/pay", {{"orderId", id}});
      if (!paid) lost("", "");
      if (paid && paid->status == 200) told.paid.insert(id);
    } else if (kind == "recharge") {
      auto opened = shop.mutation("account.createRecharge",
                                  {{"sessionToken", token}, {"amountUsd", 5}, {"payMethod", "weixin"}}, key);
      if (!opened) {
        lost(kind, key);
        continue;
      }
      if (!opened->contains("data")) continue;
      std::string id = (*opened)["data"]["order_id"];
      auto paid = shop.post("/api/sandbox/pay", {{"orderId", id}});
      if (!paid) lost("", "");
      if (paid && paid->status == 200) told.recharges_paid.insert(id);
    } else {
      auto sent =
          shop.mutation("customerService.sendMessage", {{"sessionId", chat}, {"content", "soak " + key}});
      if (!sent) lost("", "");
      if (sent && sent->contains("data")) ++told.messages;
    }
    if (open_attempt && open_attempt->first.empty()) open_attempt.reset();
  }
  done = true;
  killer.join();
  shop.crash();
  shop.restart();
  check(dir.path() / "soak.db", told);
  std::printf(
      "soak: %llds, %lld requests, %lld kill -9 and restarts, checks passed after each: %zu orders "
      "(%zu paid by the sandbox), %lld balance purchases (%lld cut off), %zu recharges credited, %lld chat "
      "messages, %lld requests retried after a crash\n",
      static_cast<long long>(seconds.count()), static_cast<long long>(ops),
      static_cast<long long>(kills.load()), told.orders.size(), told.paid.size(),
      static_cast<long long>(told.purchases_answered), static_cast<long long>(told.purchases_cut_off),
      told.recharges_paid.size(), static_cast<long long>(told.messages), static_cast<long long>(unanswered));
  return 0;
}
