// The service's procedures, one file per router (procedures/<router>.cpp):
// each registration states whether the public, a signed-in customer or staff
// may call it, and the /rpc endpoint checks before the handler runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_service.hpp"
#include "aftersales/after_sales.hpp"
#include "ai/ai_settings.hpp"
#include "ai/prompts.hpp"
#include "ai/skills.hpp"
#include "ai/usage_stats.hpp"
#include "catalogue/category_tree.hpp"
#include "orders/order_service.hpp"
#include "outside/feeds/feed_client.hpp"
#include "pet/pet_settings.hpp"
#include "rpc/procedure_registry.hpp"
#include "settings/setting_groups.hpp"
#include "settings/settings_service.hpp"
#include "store/catalogue_store.hpp"
#include "store/settings_store.hpp"
#include "store/stores.hpp"
#include "support/chat_channels.hpp"
#include "support/support_desk.hpp"

namespace morvik::procedures {

// account.me, logout, requestLoginCode, verifyLoginCode, loginWithPassword,
// requestPasswordReset, resetPassword, setPassword, createRecharge,
// rechargeStatus, ledger, myOrders
void add_account_procedures(rpc::ProcedureRegistry& registry, accounts::AccountService& accounts,
                            const orders::OrderService& orders, const store::IdempotencyStore& idempotency);

// categories.publicList (the storefront's) and the category tree's staff
// procedures: listAdmin, upsertCategory, removeCategory, reorderCategories,
// setCategoryContent, baseSegments, upsertSubcategory, removeSubcategory,
// reorderSubcategories, setSubcategoryContent, setSupplierLink,
// removeSupplierLink, mergeCategoryInto, promoteSubcategory,
// moveSubcategoryToCategory, moveVariantToSubcategory
void add_categories_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue,
                               catalogue::CategoryTree& tree);

// suppliers.list
void add_suppliers_procedures(rpc::ProcedureRegistry& registry, const catalogue::CategoryTree& tree);

// settings.getMinOrderRules, setMinOrderRule, getDirectOpsConfig, setDirectOpsConfig
void add_catalogue_settings_procedures(rpc::ProcedureRegistry& registry, catalogue::CategoryTree& tree);

// unifiedProducts.baseProducts, categories, baseProductDetail, byId
void add_unified_products_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue,
                                     const store::SettingsStore& settings);

// products.byId
void add_products_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue);

// orders.create, byOrderId, recent; for staff salesDashboard, salesByDay, onlinePresence
void add_orders_procedures(rpc::ProcedureRegistry& registry, orders::OrderService& orders,
                           const store::Stores& stores);

// For staff: orders.adminOrderList, reconcile.list, reconcile.detail
void add_aftersales_procedures(rpc::ProcedureRegistry& registry, aftersales::AfterSales& after_sales,
                               std::function<std::int64_t()> clock);

// nowpayments.payOptions
void add_nowpayments_procedures(rpc::ProcedureRegistry& registry, const store::SettingsStore& settings);

// customerService.ensureSession, poll, sendMessage, handoff, requestEmailCode,
// verifyEmail, listFaqs; for staff adminListSessions
void add_customer_service_procedures(rpc::ProcedureRegistry& registry,
                                     std::shared_ptr<support::SupportDesk> desk);

// For staff: customerService.adminGetSession, adminReply, adminCloseSession,
// getAgentName, setAgentName, listFaqsAdmin, upsertFaq, removeFaq,
// importRecommendedFaqs
void add_customer_service_console_procedures(rpc::ProcedureRegistry& registry,
                                             std::shared_ptr<support::SupportDesk> desk,
                                             store::SupportStore& support, store::SettingsStore& settings);

// settings.getAll, toggleAudit, toggleCustomerService, toggleAdsEnabled,
// toggleAdsHome, toggleAdsDetail, toggleAgent, set, delete, setCardLayout,
// getProxyConfig, setProxyConfig, getProviders, addProvider, updateProvider,
// deleteProvider, reorderProviders, getModuleConfig, setModuleConfig,
// getUsageStats, getUsageCalendarSummary, getUsageDay, getUsageHistory,
// getUsageLogDetail: staff only
void add_settings_procedures(rpc::ProcedureRegistry& registry, settings::SettingsService& settings,
                             ai::AiSettings& ai, const ai::UsageStats& usage);

// The pet's settings, staff only: settings.getPetEnabled, togglePet,
// getChatProvider, setChatProvider, getWeatherConfig, setWeatherConfig,
// getFxConfig, setFxEnabled, resetFx, setFxEffect, deleteFxEffect,
// setWeatherFx, setFxTriggers, getHolidayCopies, setHolidayCopy,
// getPetThinkRss, setPetThinkRss, checkPetThinkRss
void add_pet_procedures(rpc::ProcedureRegistry& registry, pet::PetSettings& pet, const ai::AiSettings& ai,
                        outside::feeds::FeedPolicy feeds);

// prompts.listPrompts, setPrompt, resetPrompt, listSkills, getSkill,
// upsertSkill, deleteSkill, importSkill, saveSkillFiles: staff only
void add_prompts_procedures(rpc::ProcedureRegistry& registry, ai::Prompts& prompts, ai::Skills& skills);
// settings.getSupportIntegrationConfig, setSupportIntegrationConfig: staff only
void add_support_integration_procedures(rpc::ProcedureRegistry& registry,
                                        std::shared_ptr<support::ChatChannels> channels);

// sandbox.echo (query) and sandbox.echoWrite (mutation) answer their input
// unchanged, every structured type included: the round trip that proves both
// ends of the sealed channel agree. Only with --sandbox.
void add_sandbox_procedures(rpc::ProcedureRegistry& registry);

// The ticker shows who bought without telling who: the first character(s) of
// the local part and "***" ("al***"); nothing of the domain.
std::string mask_customer_email(std::string_view email);

// The shop's own product id in a route id: "d-12" (leading digits after the
// prefix count) or "12" (exact decimal, no leading zeros); nullopt otherwise.
std::optional<std::int64_t> parse_domestic_id(std::string_view route_id);

}  // namespace morvik::procedures
