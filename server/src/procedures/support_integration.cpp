/*
 * Registers two staff-only procedures that read and save the Telegram and Lark chat-channel
 * settings. Both answer with the same JSON shape, built by view_json from the channels' current
 * view, so the mutation returns the settings as stored after save. The form input is read one
 * channel object at a time, and each field is trimmed of surrounding whitespace and bounded in
 * length before save sees it.
 */
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

// Maps the view onto the wire names the settings form uses; the configured flags come from the
// view, not from checking the fields here.
json view_json(const support::ChannelView& v) {
  return {{"telegram",
           {{"configured", v.telegram_configured},
            {"botToken", v.telegram.bot_token},
            {"webhookSecret", v.telegram.webhook_secret},
            {"supportChatId", v.telegram.support_chat_id},
            {"systemChatId", v.telegram.system_chat_id},
            {"orderChatId", v.telegram.order_chat_id}}},
          {"lark",
           {{"configured", v.lark_configured},
            {"appId", v.lark.app_id},
            {"appSecret", v.lark.app_secret},
            {"verificationToken", v.lark.verification_token},
            {"encryptKey", v.lark.encrypt_key},
            {"supportChatId", v.lark.support_chat_id},
            {"systemChatId", v.lark.system_chat_id},
            {"orderChatId", v.lark.order_chat_id},
            {"adminOpenIds", v.lark.admin_open_ids}}}};
}

// Absent or null members read as empty text; for example "  12345\n" comes back as "12345". The
// length limit is the one optional_text applies, 256 unless given.
std::string field(const input::Input& group, std::string_view name, std::size_t max = 256) {
  std::string text = group.optional_text(name, max).value_or("");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  while (!text.empty() && blank(text.front())) text.erase(0, 1);
  return text;
}

}  // namespace

void add_support_integration_procedures(rpc::ProcedureRegistry& registry,
                                        std::shared_ptr<support::ChatChannels> channels) {
  registry.query("settings.getSupportIntegrationConfig", Access::Staff,
                 [channels](const rpc::Call&) { return structured::Value(view_json(channels->view())); });

  // Every field as the form holds it; a blank secret keeps the stored one.
  registry.mutation("settings.setSupportIntegrationConfig", Access::Staff, [channels](const rpc::Call& call) {
    input::Input tg = call.input.object("telegram");
    input::Input lk = call.input.object("lark");
    // Chat ids are capped at 64 and the admin id list at 4000, the rest at the 256 default.
    support::TelegramSettings telegram{field(tg, "botToken"), field(tg, "webhookSecret"),
                                       field(tg, "supportChatId", 64), field(tg, "systemChatId", 64),
                                       field(tg, "orderChatId", 64)};
    support::LarkSettings lark{field(lk, "appId", 64),         field(lk, "appSecret"),
                               field(lk, "verificationToken"), field(lk, "encryptKey"),
                               field(lk, "supportChatId", 64), field(lk, "systemChatId", 64),
                               field(lk, "orderChatId", 64),   field(lk, "adminOpenIds", 4000)};
    channels->save(telegram, lark);
    return structured::Value(view_json(channels->view()));
  });
}

}  // namespace morvik::procedures
