#include <algorithm>
#include <cmath>

#include "procedures/json_fields.hpp"
#include "procedures/order_json.hpp"
#include "procedures/procedures.hpp"
#include "util/utf8.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

constexpr std::int64_t kMaxProductId = 999'999'999'999'999;

}  // namespace

std::string mask_customer_email(std::string_view email) {
  std::string_view local = email.substr(0, email.find('@'));
  // Code points, so a multi-byte first character is kept whole.
  std::size_t points = util::count_code_points(local);
  if (points == 0) return "***";
  std::size_t keep = points >= 6 ? 2 : 1;
  std::size_t end = 0;
  for (std::size_t seen = 0; end < local.size(); ++end) {
    if ((static_cast<unsigned char>(local[end]) & 0xC0) != 0x80 && seen++ == keep) break;
  }
  return std::string(local.substr(0, end)) + "***";
}

void add_orders_procedures(rpc::ProcedureRegistry& registry, orders::OrderService& orders,
                           const store::CatalogueStore& catalogue) {
  registry.mutation("orders.create", Access::Public, [&orders](const rpc::Call& call) {
    const input::Input& in = call.input;
    orders::StorefrontOrderRequest request;
    request.purchase.product_id = in.integer("product_id", 1, kMaxProductId);
    request.purchase.quantity = in.integer("num", -1'000'000, 1'000'000);
    request.purchase.product_type = in.optional_text("subcategory", 128);
    request.purchase.variant_external_id = in.optional_id("variantExternalId");
    request.purchase.logical_variant_id = in.optional_id("logicalVariantId");
    request.purchase.locale = shop::locale_of(in.optional_text("locale", 8).value_or("zh"));
    request.email = in.text("email", 254);
    request.payment = shop::order_payment(in.text("payment", 32));
    request.pay_currency = in.optional_text("payCurrency", 32);
    orders::PlacedOrder placed = orders.create(request);
    nlohmann::json out = placed.payment.to_json();
    out["order_id"] = placed.order_id;
    return Value(out);
  });

  // A mutation, so every status check reaches the service; an unknown number answers null.
  registry.mutation("orders.byOrderId", Access::Public, [&orders](const rpc::Call& call) {
    std::string order_id;
    if (auto text = call.input.as_text()) {
      order_id = *text;
    } else if (auto number = call.input.as_number();
               number && std::trunc(*number) == *number && std::abs(*number) < 1e15) {
      order_id = std::to_string(static_cast<std::int64_t>(*number));
    } else {
      throw input::InputError("Input must be the order number as text");
    }
    // Order numbers are short; anything longer cannot be one.
    if (order_id.empty() || order_id.size() > 64) return Value::null();
    auto order = orders.find(order_id);
    return order ? order_record(*order, orders.now()) : Value::null();
  });

  registry.query("orders.recent", Access::Public, [&catalogue](const rpc::Call& call) {
    auto wanted = call.input.as_number();
    if (!wanted || !(*wanted >= 0)) throw input::InputError("Expected how many purchases to list");
    auto limit = static_cast<std::int64_t>(std::min(*wanted, 50.0));
    Value list = Value::array();
    for (const auto& p : catalogue.recent_purchases(limit)) {
      Value entry = Value::object({{"num", Value(p.quantity)}});
      if (p.email && !p.email->empty()) entry.set("email", Value(mask_customer_email(*p.email)));
      Value product = Value::object({{"title", p.title}});
      put_optional(product, "title_en", p.title_en);
      entry.set("product", product);
      list.push(entry);
    }
    return list;
  });
}

}  // namespace morvik::procedures
