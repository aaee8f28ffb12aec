/*
 * Registers orders.create, orders.byOrderId, nowpayments.payOptions and account.myOrders without
 * access levels. These handlers read raw call JSON through rpc::InputReader and report input and
 * order failures as RpcError. Order refusals from the service pass through throw_as_rpc_error.
 * Local builders turn stored orders into records, writing money as doubles in whole units.
 * account.myOrders pages by row id, fetching one extra row to learn whether a next cursor is due.
 */
#include "procedures/orders_procedures.hpp"

#include <cmath>

#include "orders/order_texts.hpp"
#include "payments/crypto_currencies.hpp"
#include "procedures/account_procedures.hpp"
#include "rpc/input_reader.hpp"
#include "rpc/rpc_error.hpp"

namespace morvik::procedures {

using rpc::ErrorCode;
using rpc::RpcError;
using structured::Value;

namespace {

constexpr std::int64_t kMaxProductId = 999'999'999'999'999;
// Largest page account.myOrders serves.
constexpr int kMyOrdersPageMax = 50;

// Cents as a double in whole units: 1999 becomes 19.99.
double money(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

// Variant ids are the service's own: text, or numbers the front end got from us.
std::optional<std::string> optional_id(const nlohmann::json& input, const char* name) {
  auto it = input.find(name);
  if (it == input.end() || it->is_null()) return std::nullopt;
  if (it->is_string() && !it->get_ref<const std::string&>().empty() &&
      it->get_ref<const std::string&>().size() <= 128)
    return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::trunc(d) == d && std::abs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
  }
  throw RpcError(ErrorCode::BadRequest, std::string(name) + " must be an id");
}

std::optional<std::int64_t> read_cursor(const nlohmann::json& input) {
  auto it = input.find("cursor");
  if (it == input.end() || it->is_null()) return std::nullopt;
  // Floats, booleans and other kinds become "", which the next check refuses.
  std::string text = it->is_string() ? it->get<std::string>() : it->is_number_integer() ? it->dump() : "";
  // At most 18 digits keeps stoll within int64. A '-' from a negative integer's dump fails the
  // digit check.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    throw RpcError(ErrorCode::BadRequest, "cursor is not one this service gave out");
  return std::stoll(text);
}

// The price members: orders of the shop's typed products are in dollars
// (payment_usd is what was paid), older products in yuan.
void put_price(Value& out, const store::Order& order, const char* usd_key) {
  // The USD member is set only for dollar orders; yuan orders carry the unit price alone.
  out.set("price", Value(money(order.unit_price_cents)));
  if (order.currency == "USD") out.set(usd_key, Value(money(order.total_cents)));
}

void put_delivery(Value& out, const store::Order& order, std::int64_t now) {
  out.set("status", Value(order.status_at(now)));
  // kami is left out, not nulled, when no credentials are stored; fulfill_status is sent as null
  // instead.
  if (order.kami) out.set("kami", Value(*order.kami));
  out.set("fulfill_status", order.fulfill_status ? Value(*order.fulfill_status) : Value::null());
  out.set("payment", Value(order.payment));
}

// The record has no product member; only the list item adds one.
Value order_record(const store::Order& order, std::int64_t now) {
  Value out = Value::object({{"order_id", order.order_id},
                             {"product_id", order.product_id},
                             {"num", order.num},
                             {"email", order.email}});
  put_price(out, order, "payment_usd");
  put_delivery(out, order, now);
  out.set("created_at", Value::date(order.created_at));
  return out;
}

Value order_list_item(const store::Order& order, std::int64_t now) {
  Value out = Value::object({{"id", order.id},
                             {"order_id", order.order_id},
                             {"product_id", order.product_id},
                             {"num", order.num},
                             {"email", order.email}});
  put_price(out, order, "paymentUsd");
  put_delivery(out, order, now);
  out.set("createdAt", Value::date(order.created_at));
  out.set("product", Value::object({{"title", order.title},
                                    {"title_en", order.title_en ? Value(*order.title_en) : Value::null()},
                                    {"pay_type", order.pay_type ? Value(*order.pay_type) : Value::null()}}));
  return out;
}

}  // namespace

// Starts at BadRequest and maps known codes. insufficient_balance and unavailable both become
// PreconditionFailed. The service's message becomes the RPC message, and the function always
// throws.
void throw_as_rpc_error(const orders::OrderError& error) {
  const std::string& code = error.code();
  ErrorCode rpc_code = ErrorCode::BadRequest;
  if (code == orders::error_code::not_found) rpc_code = ErrorCode::NotFound;
  if (code == orders::error_code::out_of_stock) rpc_code = ErrorCode::Conflict;
  if (code == orders::error_code::insufficient_balance) rpc_code = ErrorCode::PreconditionFailed;
  if (code == orders::error_code::unauthorized) rpc_code = ErrorCode::Unauthorized;
  if (code == orders::error_code::unavailable) rpc_code = ErrorCode::PreconditionFailed;
  throw RpcError(rpc_code, error.what());
}

void add_orders_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores,
                           orders::OrderService& orders) {
  registry.mutation("orders.create", [&orders](const rpc::Call& call) {
    auto input = call.json();
    rpc::InputReader in(input);
    orders::StorefrontOrderRequest request;
    request.purchase.product_id = in.integer("product_id", 1, kMaxProductId);
    request.purchase.num = in.integer("num", -1'000'000, 1'000'000);
    request.purchase.subcategory = in.optional_text("subcategory", 128);
    request.purchase.variant_external_id = optional_id(input, "variantExternalId");
    request.purchase.logical_variant_id = optional_id(input, "logicalVariantId");
    request.purchase.locale = std::string(orders::known_locale(in.optional_text("locale", 8).value_or("zh")));
    request.email = in.text("email", 254);
    request.payment = in.text("payment", 32);
    request.pay_currency = in.optional_text("payCurrency", 32);
    orders::PlacedOrder placed;
    // Only OrderError is translated; any other exception leaves the handler unchanged.
    try {
      placed = orders.create(request);
    } catch (const orders::OrderError& e) {
      throw_as_rpc_error(e);
    }
    nlohmann::json out = placed.payment.to_json();
    out["order_id"] = placed.order_id;
    return Value(out);
  });

  // A mutation, so every status check reaches the service; an unknown number answers null.
  registry.mutation("orders.byOrderId", [&orders](const rpc::Call& call) {
    const Value& input = call.input;
    std::string order_id;
    // The same rule as elsewhere: text as is, or a whole number below 1e15 in magnitude turned to
    // its decimal text.
    if (input.kind() == Value::Kind::String) {
      order_id = input.as_string();
    } else if (input.kind() == Value::Kind::Number && std::trunc(input.as_number()) == input.as_number() &&
               std::abs(input.as_number()) < 1e15) {
      order_id = std::to_string(static_cast<std::int64_t>(input.as_number()));
    } else {
      throw RpcError(ErrorCode::BadRequest, "Input must be the order number as text");
    }
    // Order numbers are short; anything longer cannot be one.
    if (order_id.empty() || order_id.size() > 64) return Value::null();
    auto order = orders.find(order_id);
    return order ? order_record(*order, orders.now()) : Value::null();
  });

  registry.query("nowpayments.payOptions", [&stores](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& currency : payments::configured_crypto_currencies(stores.settings))
      list.push(Value(payments::pay_option_json(currency)));
    return list;
  });

  // The signed-in customer's orders: those placed with their address,
  // newest first. The cursor is the row id the next page continues below.
  registry.query("account.myOrders", [&stores, &orders](const rpc::Call& call) {
    auto input = call.json();
    // The customer is resolved from the call input before the page size is read.
    auto customer = signed_in_customer(stores.accounts, input);
    rpc::InputReader in(input);
    // 1 to 50 orders per page.
    auto limit = static_cast<int>(in.integer("limit", 1, kMyOrdersPageMax));
    // One more than asked tells whether another page follows.
    auto list = stores.orders.orders_of_email(customer.email, limit + 1, read_cursor(input));
    bool more = list.size() > static_cast<std::size_t>(limit);
    if (more) list.pop_back();
    Value items = Value::array();
    std::int64_t now = orders.now();
    for (const auto& order : list) items.push(order_list_item(order, now));
    Value out = Value::object({{"items", items}});
    // After pop_back, back() is the last order shown, so the next page continues below its id.
    if (more) out.set("nextCursor", std::to_string(list.back().id));
    return out;
  });
}

}  // namespace morvik::procedures
