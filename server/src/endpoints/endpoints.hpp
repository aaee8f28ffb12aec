// The plain endpoints under /api/, one file per area. Each route states who
// may call it and what its body is (http/router.hpp).
#pragma once

#include <functional>
#include <memory>

#include "accounts/account_service.hpp"
#include "aftersales/after_sales.hpp"
#include "aftersales/inbound_mail.hpp"
#include "ai/ai_gateway.hpp"
#include "ai/prompts.hpp"
#include "ai/skills.hpp"
#include "catalogue/category_tree.hpp"
#include "catalogue/label_condenser.hpp"
#include "catalogue/logical_variants.hpp"
#include "catalogue/product_admin.hpp"
#include "http/router.hpp"
#include "orders/instant_supplier.hpp"
#include "orders/order_service.hpp"
#include "payments/payment_provider.hpp"
#include "payments/payment_router.hpp"
#include "settings/settings_service.hpp"
#include "store/secret_store.hpp"
#include "store/stores.hpp"
#include "suppliers/accsmarket.hpp"
#include "support/chat_channels.hpp"
#include "support/chat_images.hpp"
#include "support/knowledge_base.hpp"
#include "support/support_desk.hpp"

namespace morvik::endpoints {

// GET /api/public/runtime-config, POST /api/presence, GET /api/app/version
void add_public_endpoints(http::Router& router, store::Stores& stores);

// POST /api/recharge/settle
void add_recharge_endpoints(http::Router& router, accounts::AccountService& accounts);

// POST /api/orders/settle-wx, POST /api/orders/balance
void add_orders_endpoints(http::Router& router, orders::OrderService& orders,
                          const payments::PaymentRouter& payments, payments::PaymentProvider* wechat,
                          const store::IdempotencyStore& idempotency);

// The instant supplier: POST /api/accsmarket/products/partners, POST
// /api/accsmarket/order. `instant` may be null: no supplier configured.
void add_supplier_endpoints(http::Router& router, orders::InstantSupplier* instant);

inline constexpr const char* kSupportUploadPath = "/api/support/upload";

// POST /api/support/reply (the assistant's answer as an event stream),
// POST /api/support/upload?sessionId=..., GET /api/support/images/<name>
void add_support_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk,
                           std::shared_ptr<support::ChatImages> images);

inline constexpr const char* kAdminImageUploadPath = "/api/admin/images/upload";

struct SupportConsole {
  std::shared_ptr<support::SupportDesk> desk;
  std::shared_ptr<support::ChatImages> images;
  std::shared_ptr<support::KnowledgeBase> kb;
  std::shared_ptr<support::ChatChannels> channels;
  support::GuideWriter guide_writer;
  store::SettingsStore& settings;
  store::SecretStore& secrets;
};

// The support desk's console, staff only: POST /api/admin/images/upload,
// GET/PATCH/POST /api/admin/kb/rebuild, POST /api/admin/cs-guide/generate,
// GET/PATCH /api/admin/cs-config, POST /api/admin/support-im-test; and the
// chat platforms' webhooks POST /api/telegram/webhook and /api/lark/webhook,
// admitted by the secret staff stored.
void add_support_console_endpoints(http::Router& router, SupportConsole console);

// The console's settings endpoints, staff only:
//   POST /api/admin/proxy/invalidate: outbound clients forget the pool's state
void add_settings_endpoints(http::Router& router, settings::SettingsService& settings);

// The category panel's AI help, staff only: POST /api/admin/translate
// {text, target}, POST /api/admin/categories/plan-structure {subcategoryId}
void add_catalogue_endpoints(http::Router& router, catalogue::CategoryTree& tree, ai::AiGateway& ai);
// The products panel's AI help, staff only: POST /api/admin/keywords
// {title, titleEn?, content?, contentEn?} answers {keywords}; POST
// /api/admin/subcategory-kami {mode "plan"|"extract", productId, code?};
// POST /api/accsmarket/translate-titles?target=en|zh, one round at a time.
void add_product_endpoints(http::Router& router, catalogue::ProductAdmin& admin, ai::AiGateway& ai);

// The products panel's streamed AI work, staff only: POST
// /api/admin/products/ai-match {intent}, /ai-generate {intent, drafts},
// /ai-image {prompt, count?} (pictures stored beside the uploaded ones); POST
// /api/accsmarket/condense-labels {cursor, scope, systemPrompt?},
// /condense-labels/drafts and /condense-labels/apply.
void add_product_ai_endpoints(http::Router& router, store::Database& db, ai::AiGateway& ai,
                              catalogue::LabelCondenser& condenser,
                              std::shared_ptr<support::ChatImages> images);

inline constexpr const char* kSkillImportZipPath = "/api/admin/skill-import-zip";
// A setting: skill links may point at this machine and private networks (tests).
inline constexpr const char* kSkillImportAllowPrivate = "skill_import_allow_private";

struct AiParts {
  ai::AiGateway& gateway;
  ai::Prompts& prompts;
  ai::Skills& skills;
  store::SettingsStore& settings;
  store::SecretStore& secrets;
};

// The console's AI endpoints, staff only: POST /api/admin/translate-prompt,
// GET and POST /api/admin/imgtrans, POST /api/admin/skill-draft,
// POST /api/admin/skill-import-url, POST /api/admin/skill-import-zip (the
// archive's bytes), POST /api/admin/skill-asset?slug=&path= (the file's bytes)
// and GET /api/admin/skill-asset/<id>.
void add_ai_endpoints(http::Router& router, AiParts parts);

// After-sales, staff only: POST /api/admin/reissue, POST /api/admin/resend-kami,
// GET and POST /api/admin/resend/config, GET /api/admin/resend/events; and
// the mail provider's webhook POST /api/inbound/resend, admitted by its
// signature. `origin` answers where the service is reached.
void add_aftersales_endpoints(http::Router& router, aftersales::AfterSales& after_sales,
                              aftersales::InboundMail& inbound, std::function<std::string()> origin);

// Sandbox controls, only with --sandbox:
//   POST /api/sandbox/pay {orderId}: settles as a provider's callback would
//   GET  /api/sandbox/wx-qr?order=ID: the WeChat payment link as a QR code
//   GET  /api/sandbox/mail?to=ADDRESS: the mails sent there, newest first
//   GET and POST /api/sandbox/supplier/pay?order=ID: the instant supplier's
//        payment page and its confirm button
//   POST /api/sandbox/support/agent {sessionId, content?, agentName?, status?}:
//        an agent's message and status, until staff have a console of their own
void add_sandbox_endpoints(http::Router& router, store::Stores& stores,
                           const payments::PaymentRouter& payments);
void add_supplier_sandbox_endpoints(http::Router& router, orders::InstantSupplier& instant,
                                    const payments::PaymentRouter& payments);
void add_support_sandbox_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk);

// The AccsMarket console, staff only: GET /api/accsmarket/status, /products,
// /orders, /sync, /products/partners?productId=, /payment-info?paymentId=,
// /payment-estimate?paymentId=, /recharge/status?id=; POST /login (an event
// stream), /refresh-balance, /recharge, /sync[?reset=1], /products/partners,
// /order, /redeliver, /reconcile; DELETE /accounts?id=. The POSTs of
// /products/partners and /order sit beside the storefront's public ones and
// are taken by requests that carry a bearer token.
void add_accsmarket_endpoints(http::Router& router, suppliers::AccsMarketService& service);

// A response nobody may keep.
inline http::HttpResponse no_store(http::HttpResponse response) {
  response.set_header("Cache-Control", "no-store");
  return response;
}

// The console's AI merging of logical variants: attribute extraction, merge
// suggestions, applying them, and resolving merges awaiting review.
void add_logical_variant_endpoints(http::Router& router, catalogue::LogicalVariants& variants);

}  // namespace morvik::endpoints
