#include "procedures/order_json.hpp"

#include "shop/money.hpp"
#include "shop/payment_method.hpp"

namespace morvik::procedures {

using structured::Value;

namespace {

// Orders of the shop's typed products are in dollars (the total is what was
// paid), older products in yuan.
void put_price(Value& out, const store::Order& order, const char* usd_key) {
  out.set("price", Value(shop::decimal(order.unit_price_cents)));
  if (order.currency == "USD") out.set(usd_key, Value(shop::decimal(order.total_cents)));
}

void put_delivery(Value& out, const store::Order& order, std::int64_t now) {
  out.set("status", Value(order.status_at(now)));
  if (order.credentials) out.set("kami", Value(*order.credentials));
  out.set("fulfill_status", order.fulfill_status ? Value(*order.fulfill_status) : Value::null());
  out.set("payment", Value(shop::order_payment_name(order.payment)));
}

// The product as it was when ordered: supplier items and the shop's products
// share numbers, so the order's own titles are the ones that name it.
Value ordered_product(const store::Order& order) {
  return Value::object({{"title", order.title},
                        {"title_en", order.title_en ? Value(*order.title_en) : Value::null()},
                        {"pay_type", order.pay_type ? Value(*order.pay_type) : Value::null()}});
}

}  // namespace

Value order_record(const store::Order& order, std::int64_t now) {
  Value out = Value::object({{"order_id", order.order_id},
                             {"product_id", order.product_id},
                             {"num", order.quantity},
                             {"email", order.email}});
  put_price(out, order, "payment_usd");
  put_delivery(out, order, now);
  out.set("created_at", Value::date(order.created_at));
  out.set("product", ordered_product(order));
  return out;
}

Value order_list_item(const store::Order& order, std::int64_t now) {
  Value out = Value::object({{"id", order.id},
                             {"order_id", order.order_id},
                             {"product_id", order.product_id},
                             {"num", order.quantity},
                             {"email", order.email}});
  put_price(out, order, "paymentUsd");
  put_delivery(out, order, now);
  out.set("createdAt", Value::date(order.created_at));
  out.set("product", ordered_product(order));
  return out;
}

}  // namespace morvik::procedures
