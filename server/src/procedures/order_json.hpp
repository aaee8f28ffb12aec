// Orders as the storefront reads them: a record (orders.byOrderId, snake
// case) and a list item (account.myOrders, camel case where the list is).
// The wire keeps its own names: `num` for the quantity, `kami` for the
// delivered credentials.
#pragma once

#include <cstdint>

#include "channel/structured_value.hpp"
#include "store/orders_store.hpp"

namespace morvik::procedures {

structured::Value order_record(const store::Order& order, std::int64_t now);
structured::Value order_list_item(const store::Order& order, std::int64_t now);

}  // namespace morvik::procedures
