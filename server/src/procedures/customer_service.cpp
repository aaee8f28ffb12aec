#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

constexpr std::size_t kChatIdMax = 64;
constexpr std::size_t kMessageMax = 4000;

std::string chat_locale(const input::Input& in) {
  std::string locale = in.text("locale", 8);
  if (locale != "zh" && locale != "en") throw input::InputError("locale must be zh or en");
  return locale;
}

json message_json(const store::ChatMessageRecord& m) {
  json out = {{"id", m.id},
              {"role", m.role},
              {"content", m.content},
              {"createdAt", structured::format_iso_date(m.created_at)}};
  if (m.image_url) out["imageUrl"] = *m.image_url;
  if (m.agent_name) out["agentName"] = *m.agent_name;
  return out;
}

json messages_json(const std::vector<store::ChatMessageRecord>& messages) {
  json list = json::array();
  for (const auto& m : messages) list.push_back(message_json(m));
  return list;
}

}  // namespace

// Every call names its chat by `sessionId`, the chat's only key; a customer's
// login (`sessionToken`) is optional and only proves whose address the chat speaks for.
void add_customer_service_procedures(rpc::ProcedureRegistry& registry,
                                     std::shared_ptr<support::SupportDesk> desk) {
  registry.mutation("customerService.ensureSession", Access::Public, [desk](const rpc::Call& call) {
    const input::Input& in = call.input;
    support::ChatRequest request;
    request.chat_id = in.optional_text("sessionId", kChatIdMax);
    request.email = in.optional_text("email", 254);
    request.locale = chat_locale(in);
    request.page_path = in.object("pageContext").optional_text("path", 2048);
    request.login_token = in.optional_text("sessionToken", 128);
    auto view = desk->ensure_chat(request);
    return structured::Value(json{{"sessionId", view.chat.id},
                                  {"messages", messages_json(view.messages)},
                                  {"status", view.chat.status}});
  });

  registry.query("customerService.poll", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    std::int64_t since_id = call.input.optional_integer("sinceId", 0, INT64_MAX / 2).value_or(0);
    auto view = desk->poll(chat_id, since_id);
    json out = {{"messages", messages_json(view.messages)}, {"status", view.chat.status}};
    if (view.chat.agent_read_until_id) out["agentReadUntilId"] = *view.chat.agent_read_until_id;
    return structured::Value(out);
  });

  registry.mutation("customerService.sendMessage", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    std::string content = call.input.optional_text("content", kMessageMax).value_or("");
    auto image_url = call.input.optional_text("imageUrl", 512);
    return structured::Value(json{{"status", desk->send_message(chat_id, content, image_url)}});
  });

  registry.mutation("customerService.handoff", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    desk->handoff(chat_id, call.input.optional_text("reason", 200));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("customerService.requestEmailCode", Access::Public, [desk](const rpc::Call& call) {
    return structured::Value(
        json{{"email", desk->request_email_code(call.input.text("sessionId", kChatIdMax))}});
  });

  // By order number or by mailed code; any failure means no match.
  registry.mutation("customerService.verifyEmail", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    if (auto code = call.input.optional_text("code", 16)) {
      desk->verify_code(chat_id, *code);
    } else {
      desk->verify_order_number(chat_id, call.input.text("orderId", 128));
    }
    return structured::Value(json{{"ok", true}});
  });

  registry.query("customerService.listFaqs", Access::Public, [desk](const rpc::Call& call) {
    json list = json::array();
    for (const auto& faq : desk->faqs(chat_locale(call.input)))
      list.push_back({{"id", faq.id}, {"question", faq.question}, {"answer", faq.answer}});
    return structured::Value(list);
  });

  registry.query("customerService.adminListSessions", Access::Staff, [desk](const rpc::Call& call) {
    auto status = call.input.optional_text("status", 16);
    if (status && *status != store::chat_status::ai && *status != store::chat_status::waiting_human &&
        *status != store::chat_status::human && *status != store::chat_status::closed)
      throw input::InputError("status must be waiting_human, human, ai or closed");
    auto limit = call.input.optional_integer("limit", 1, 100).value_or(50);
    json items = json::array();
    for (const auto& chat : desk->sessions(status, static_cast<int>(limit))) {
      items.push_back({{"session_id", chat.id},
                       {"email", chat.email.value_or("")},
                       {"email_verified", chat.email_confirmed()},
                       {"status", chat.status},
                       {"last_active_at", structured::format_iso_date(chat.last_active_at)},
                       {"locale", chat.locale},
                       {"page_context", chat.page_path ? json{{"path", *chat.page_path}} : json(nullptr)}});
    }
    return structured::Value(json{{"items", items}});
  });
}

}  // namespace morvik::procedures
