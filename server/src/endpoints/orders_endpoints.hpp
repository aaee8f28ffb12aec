#pragma once

#include "http/router.hpp"
#include "orders/instant_supplier.hpp"
#include "orders/order_service.hpp"
#include "payments/payment_provider.hpp"
#include "payments/payment_router.hpp"

namespace morvik::endpoints {

struct OrdersEndpointParts {
  orders::OrderService& orders;
  const payments::PaymentRouter& payments;
  payments::PaymentProvider* wechat = nullptr;  // for settle-wx's order query
  orders::InstantSupplier* instant = nullptr;   // none: no instant supplier configured
};

// POST /api/orders/settle-wx, /api/orders/balance, /api/accsmarket/products/partners,
// /api/accsmarket/order
void add_orders_endpoints(http::Router& router, const OrdersEndpointParts& parts);

// Sandbox controls: POST /api/sandbox/pay (settles as a provider callback
// would), GET /api/sandbox/wx-qr?order=ID (the WeChat payment link as a QR
// code), GET and POST /api/sandbox/supplier/pay?order=ID (the instant
// supplier's payment page and its confirm button).
void add_orders_sandbox_endpoints(http::Router& router, const OrdersEndpointParts& parts);

}  // namespace morvik::endpoints
