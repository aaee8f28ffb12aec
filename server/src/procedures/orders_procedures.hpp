#pragma once

#include "orders/order_service.hpp"
#include "rpc/procedure_registry.hpp"
#include "store/stores.hpp"

namespace morvik::procedures {

// orders.create, orders.byOrderId, nowpayments.payOptions, account.myOrders
void add_orders_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores,
                           orders::OrderService& orders);

// An order refusal as the RPC failure the buyer reads.
[[noreturn]] void throw_as_rpc_error(const orders::OrderError& error);

}  // namespace morvik::procedures
