/*
 * Registers the account procedures: profile, logout, mailed login and reset codes, password login
 * and change, wallet recharge and its status, the wallet ledger and the customer's own orders.
 * Each handler reads its fields through call.input, whose readers take length or range bounds, and
 * hands the work to AccountService, OrderService or the idempotency store. The handler then shapes
 * the result into a structured Value. Procedures registered with Access::Customer read the
 * signed-in customer from the call, while Access::Public ones work from the input alone. Recharge
 * creation runs inside idempotency.once under a per-customer scope.
 */
#include "procedures/order_json.hpp"
#include "procedures/procedures.hpp"
#include "shop/money.hpp"

namespace morvik::procedures {

using access::Access;
using accounts::AccountService;
using accounts::CodePurpose;
using structured::Value;

namespace {

// Longest address accepted; each read of the raw email field allows 16 characters beyond it before
// login_email turns the text into the login address.
constexpr std::size_t kEmailMax = 254;
// Caps how much of a password field is read; the length rules for a new password are left to
// check_new_password.
constexpr std::size_t kSecretMax = 4096;
// Page sizes are read within 1 and these caps, so a client can never ask for more rows than this
// in one call.
constexpr int kLedgerPageMax = 100;
constexpr int kMyOrdersPageMax = 50;

Value login_json(const accounts::Login& login) {
  return Value::object({{"token", login.token}, {"email", login.email}});
}

// Amounts are kept in cents and rendered through shop::decimal, so the client sees dollars.
Value ledger_entry_json(const store::LedgerEntry& entry) {
  Value out = Value::object({
      {"id", entry.id},
      {"type", entry.type},
      {"delta", shop::decimal(entry.delta_cents)},
      {"balanceAfter", shop::decimal(entry.balance_after_cents)},
      {"createdAt", Value::date(entry.created_at)},
  });
  // An entry without a memo leaves the key out rather than sending null.
  if (entry.memo) out.set("memo", *entry.memo);
  return out;
}

// Sent whether or not the address has an account: the code proves the
// address, and the answer never tells who is registered.
Value send_code(AccountService& accounts, const rpc::Call& call, CodePurpose purpose) {
  // A missing locale reaches locale_of as an empty string.
  shop::Locale locale = shop::locale_of(call.input.optional_text("locale", 8).value_or(""));
  std::string email = AccountService::login_email(call.input.text("email", kEmailMax + 16), locale);
  accounts.send_code(email, purpose, locale, call.client);
  return Value::object({{"email", email}});
}

}  // namespace

// Handlers capture accounts, orders and idempotency by reference, so all three must outlive the
// registry's handlers.
void add_account_procedures(rpc::ProcedureRegistry& registry, AccountService& accounts,
                            const orders::OrderService& orders, const store::IdempotencyStore& idempotency) {
  registry.query("account.me", Access::Customer, [](const rpc::Call& call) {
    const shop::Customer& customer = call.customer();
    return Value::object({{"email", customer.email},
                          {"balance", shop::decimal(customer.balance_cents)},
                          {"hasPassword", customer.has_password}});
  });

  // Works without a live session too: logging out twice is not an error.
  registry.mutation("account.logout", Access::Public, [&accounts](const rpc::Call& call) {
    // With no token in the input, end_session is skipped and the answer is still ok.
    if (auto token = call.input.optional_text("sessionToken", 256)) accounts.end_session(*token);
    return Value::object({{"ok", true}});
  });

  registry.mutation("account.requestLoginCode", Access::Public, [&accounts](const rpc::Call& call) {
    return send_code(accounts, call, CodePurpose::login);
  });

  registry.mutation("account.requestPasswordReset", Access::Public, [&accounts](const rpc::Call& call) {
    return send_code(accounts, call, CodePurpose::reset);
  });

  registry.mutation("account.verifyLoginCode", Access::Public, [&accounts](const rpc::Call& call) {
    // No locale is read here, so login_email is given Chinese.
    std::string email =
        AccountService::login_email(call.input.text("email", kEmailMax + 16), shop::Locale::zh);
    std::string code = call.input.text("code", 16);
    return login_json(accounts.code_login(email, code, call.client));
  });

  registry.mutation("account.resetPassword", Access::Public, [&accounts](const rpc::Call& call) {
    std::string email =
        AccountService::login_email(call.input.text("email", kEmailMax + 16), shop::Locale::zh);
    std::string code = call.input.text("code", 16);
    // An absent field reaches check_new_password as an empty string instead of failing in the
    // reader.
    std::string password = call.input.optional_text("newPassword", kSecretMax).value_or("");
    // Checked before code_reset runs, so a refused password never reaches the account service.
    AccountService::check_new_password(password);
    return login_json(accounts.code_reset(email, code, password, call.client));
  });

  registry.mutation("account.loginWithPassword", Access::Public, [&accounts](const rpc::Call& call) {
    std::string typed = call.input.text("email", kEmailMax + 16);
    std::string password = call.input.text("password", kSecretMax);
    std::string email = AccountService::login_email(typed, shop::Locale::zh);
    return login_json(accounts.password_login(email, password, call.client));
  });

  registry.mutation("account.setPassword", Access::Customer, [&accounts](const rpc::Call& call) {
    std::string password = call.input.optional_text("newPassword", kSecretMax).value_or("");
    AccountService::check_new_password(password);
    // An absent current password is passed as an empty string, and change_password decides whether
    // one is needed.
    accounts.change_password(call.customer(), password,
                             call.input.optional_text("currentPassword", kSecretMax).value_or(""));
    return Value::object({{"ok", true}});
  });

  registry.mutation(
      "account.createRecharge", Access::Customer, [&accounts, &idempotency](const rpc::Call& call) {
        // The amount is read within ±1e15 or left empty when absent; recharge_cents turns it into
        // whole cents.
        std::int64_t cents =
            AccountService::recharge_cents(call.input.optional_number("amountUsd", -1e15, 1e15));
        auto method = shop::recharge_payment(call.input.text("payMethod", 32));
        std::string currency = call.input.optional_text("payCurrency", 32).value_or("");
        // The customer id in the scope keeps keys from different customers apart.
        const std::string scope = "account.createRecharge:" + std::to_string(call.customer().id);
        nlohmann::json request = call.value.to_json();
        // A renewed session token would otherwise make a retry look like a different request.
        if (request.is_object()) request.erase("sessionToken");  // a new session is still the same recharge
        return Value(idempotency.once(scope, call.idempotency_key, request, [&] {
          accounts::OpenedRecharge recharge =
              accounts.open_recharge(call.customer(), cents, method, currency);
          nlohmann::json out = recharge.payment.to_json();
          out["order_id"] = recharge.order_id;
          out["pay_method"] = shop::recharge_payment_name(recharge.method);
          // A yuan amount is sent only when the recharge has one.
          if (recharge.yuan_cents) out["amount_cny"] = shop::decimal(*recharge.yuan_cents);
          return out;
        }));
      });

  registry.query("account.rechargeStatus", Access::Customer, [&accounts](const rpc::Call& call) {
    bool credited = accounts.recharge_credited(call.customer(), call.input.text("orderId", 64));
    // Status is 1 once the recharge is credited, otherwise 0.
    return Value::object({{"status", credited ? 1 : 0}});
  });

  registry.query("account.ledger", Access::Customer, [&accounts](const rpc::Call& call) {
    auto limit = static_cast<int>(call.input.integer("limit", 1, kLedgerPageMax));
    auto page = accounts.ledger(call.customer().id, limit, call.input.optional_cursor("cursor"));
    Value items = Value::array();
    for (const auto& entry : page.entries) items.push(ledger_entry_json(entry));
    Value out = Value::object({{"items", items}});
    if (page.next_before_id) out.set("nextCursor", std::to_string(*page.next_before_id));
    return out;
  });

  // The customer's orders: those placed with their address, newest first.
  // The cursor is the row id the next page continues below.
  registry.query("account.myOrders", Access::Customer, [&orders](const rpc::Call& call) {
    auto limit = static_cast<int>(call.input.integer("limit", 1, kMyOrdersPageMax));
    // One more than asked tells whether another page follows.
    auto list = orders.orders_of(call.customer().email, limit + 1, call.input.optional_cursor("cursor"));
    bool more = list.size() > static_cast<std::size_t>(limit);
    if (more) list.pop_back();
    Value items = Value::array();
    // Read once, so every item in the page is judged against the same moment.
    const std::int64_t now = orders.now();
    for (const auto& order : list) items.push(order_list_item(order, now));
    Value out = Value::object({{"items", items}});
    // After pop_back, back() is the last row shown, where the next page starts below.
    if (more) out.set("nextCursor", std::to_string(list.back().id));
    return out;
  });
}

}  // namespace morvik::procedures
