/*
 * Registers the chat-support RPC procedures. One set is public and serves a customer's chat page;
 * the other is staff-only and covers the console, the agent name and FAQ editing. Each handler
 * reads and bounds its input fields, passes the work to SupportDesk, SupportStore or
 * SettingsStore, and turns the records it gets back into JSON; message_json and messages_json
 * shape messages for both sets. The desk is a shared pointer copied into each lambda, while
 * SupportStore and SettingsStore are captured by reference, so they must outlive the registry's
 * handlers.
 */
#include "procedures/procedures.hpp"
#include "shop/refusal.hpp"
#include "support/demo_faqs.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

// Bounds every sessionId read in both the public and the staff set, so an id that one set accepts
// is accepted by the other.
constexpr std::size_t kChatIdMax = 64;
constexpr std::size_t kMessageMax = 4000;

// Reads a required locale of at most 8 characters and accepts only zh or en; any other value, such
// as "fr", throws InputError before the desk is reached.
std::string chat_locale(const input::Input& in) {
  std::string locale = in.text("locale", 8);
  if (locale != "zh" && locale != "en") throw input::InputError("locale must be zh or en");
  return locale;
}

// When the record has no image or agent name, that key is left out of the object rather than sent
// as null; the time goes out as an ISO date string.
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
  // Every field but locale is optional, so a first call may send no sessionId at all. The answer
  // always carries the id the desk settled on, and the page sends that id on later calls. Only
  // path is kept from the nested pageContext object.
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
    // sinceId becomes 0 when absent and may not exceed INT64_MAX / 2. agentReadUntilId is added
    // only when the chat record has one.
    std::int64_t since_id = call.input.optional_integer("sinceId", 0, INT64_MAX / 2).value_or(0);
    auto view = desk->poll(chat_id, since_id);
    json out = {{"messages", messages_json(view.messages)}, {"status", view.chat.status}};
    if (view.chat.agent_read_until_id) out["agentReadUntilId"] = *view.chat.agent_read_until_id;
    return structured::Value(out);
  });

  registry.mutation("customerService.sendMessage", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    // An absent content becomes an empty string, so an image-only message still reaches
    // send_message; unlike adminReply, neither field is trimmed here.
    std::string content = call.input.optional_text("content", kMessageMax).value_or("");
    auto image_url = call.input.optional_text("imageUrl", 512);
    return structured::Value(json{{"status", desk->send_message(chat_id, content, image_url)}});
  });

  registry.mutation("customerService.handoff", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    // reason is optional and at most 200 characters; the answer is ok whenever handoff returns
    // without throwing.
    desk->handoff(chat_id, call.input.optional_text("reason", 200));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("customerService.requestEmailCode", Access::Public, [desk](const rpc::Call& call) {
    // Only sessionId is read, so the email in the answer is the one the desk returns for this
    // chat, never one taken from input.
    return structured::Value(
        json{{"email", desk->request_email_code(call.input.text("sessionId", kChatIdMax))}});
  });

  // By order number or by mailed code; any failure means no match.
  registry.mutation("customerService.verifyEmail", Access::Public, [desk](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    // A sent code takes precedence and orderId is then never read. Without a code, orderId is read
    // with text(), the same call used for required fields, so a call that has neither fails on
    // orderId.
    if (auto code = call.input.optional_text("code", 16)) {
      desk->verify_code(chat_id, *code);
    } else {
      desk->verify_order_number(chat_id, call.input.text("orderId", 128));
    }
    return structured::Value(json{{"ok", true}});
  });

  registry.query("customerService.listFaqs", Access::Public, [desk](const rpc::Call& call) {
    json list = json::array();
    // locale is required here as well, through chat_locale.
    for (const auto& faq : desk->faqs(chat_locale(call.input)))
      list.push_back({{"id", faq.id}, {"question", faq.question}, {"answer", faq.answer}});
    return structured::Value(list);
  });

  registry.query("customerService.adminListSessions", Access::Staff, [desk](const rpc::Call& call) {
    auto status = call.input.optional_text("status", 16);
    // status is optional, but when sent it must equal one of the four chat_status constants;
    // otherwise the call fails before the desk is asked.
    if (status && *status != store::chat_status::ai && *status != store::chat_status::waiting_human &&
        *status != store::chat_status::human && *status != store::chat_status::closed)
      throw input::InputError("status must be waiting_human, human, ai or closed");
    // limit defaults to 50 and is bounded to 1..100, so the cast to int cannot overflow.
    auto limit = call.input.optional_integer("limit", 1, 100).value_or(50);
    json items = json::array();
    for (const auto& chat : desk->sessions(status, static_cast<int>(limit))) {
      // Builds the same keys as session_json in the console set: email is "" when unknown, and
      // page_context is null when no path was recorded.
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

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

// Settings key under which setAgentName stores the name that agent_name reads back.
constexpr const char* kAgentNameSetting = "support_agent_name";
constexpr std::size_t kAgentNameMax = 40;
// Error text thrown by upsertFaq when the Chinese question or answer is blank after trimming.
constexpr const char* kFaqNeedsChinese = "请先填写中文问题与答案";
constexpr const char* kFaqNotFound = "FAQ 不存在";

// Strips only space, tab, CR and LF from both ends, so "  hi\n" becomes "hi"; other whitespace
// characters stay.
std::string trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Null, or text that trims to nothing such as "  ", becomes nullopt; anything else comes back
// trimmed, so optional fields are never stored as blanks.
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmed(*text);
  return t.empty() ? std::nullopt : std::optional(t);
}

json session_json(const store::ChatSessionRecord& chat) {
  return {{"session_id", chat.id},
          {"email", chat.email.value_or("")},
          {"email_verified", chat.email_confirmed()},
          {"status", chat.status},
          {"last_active_at", structured::format_iso_date(chat.last_active_at)},
          {"locale", chat.locale},
          {"page_context", chat.page_path ? json{{"path", *chat.page_path}} : json(nullptr)}};
}

json faq_json(const store::SupportFaqRecord& f) {
  return {{"id", f.id},
          {"category", f.category ? json(*f.category) : json(nullptr)},
          {"question_zh", f.question_zh},
          {"answer_zh", f.answer_zh},
          {"question_en", f.question_en.value_or("")},
          {"answer_en", f.answer_en.value_or("")},
          {"sort_order", f.sort_order},
          {"enabled", f.enabled}};
}

// Returns an empty string when the setting is missing or holds a non-string JSON value; callers
// treat empty as no name.
std::string agent_name(const store::SettingsStore& settings) {
  auto value = settings.get(kAgentNameSetting);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

void add_customer_service_console_procedures(rpc::ProcedureRegistry& registry,
                                             std::shared_ptr<support::SupportDesk> desk,
                                             store::SupportStore& support, store::SettingsStore& settings) {
  // Calls poll with the chat id alone and returns the full session record alongside the messages.
  registry.query("customerService.adminGetSession", Access::Staff, [desk](const rpc::Call& call) {
    auto view = desk->poll(call.input.text("sessionId", kChatIdMax));
    return structured::Value(
        json{{"session", session_json(view.chat)}, {"messages", messages_json(view.messages)}});
  });

  registry.mutation("customerService.adminReply", Access::Staff, [desk, &settings](const rpc::Call& call) {
    std::string chat_id = call.input.text("sessionId", kChatIdMax);
    // Content is trimmed and a blank imageUrl becomes nullopt. The agent name is read again on
    // every reply, so a change made through setAgentName applies to the next reply. An empty name
    // is passed as nullopt.
    std::string content = trimmed(call.input.optional_text("content", kMessageMax).value_or(""));
    auto image_url = non_blank(call.input.optional_text("imageUrl", 512));
    std::string name = agent_name(settings);
    desk->agent_reply(chat_id, content, image_url, name.empty() ? std::nullopt : std::optional(name));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("customerService.adminCloseSession", Access::Staff, [desk](const rpc::Call& call) {
    desk->close_chat(call.input.text("sessionId", kChatIdMax));
    return structured::Value(json{{"ok", true}});
  });

  registry.query("customerService.getAgentName", Access::Staff, [&settings](const rpc::Call&) {
    return structured::Value(json{{"name", agent_name(settings)}});
  });

  registry.mutation("customerService.setAgentName", Access::Staff, [&settings](const rpc::Call& call) {
    // The 40-character limit applies to the text before trimming. A blank name removes the setting
    // instead of storing "", and the answer echoes the trimmed name.
    std::string name = trimmed(call.input.optional_text("name", kAgentNameMax).value_or(""));
    if (name.empty())
      settings.remove(kAgentNameSetting);
    else
      settings.put(kAgentNameSetting, name);
    return structured::Value(json{{"name", name}});
  });

  registry.query("customerService.listFaqsAdmin", Access::Staff, [&support](const rpc::Call&) {
    json list = json::array();
    for (const auto& faq : support.all_faqs()) list.push_back(faq_json(faq));
    return structured::Value(list);
  });

  registry.mutation("customerService.upsertFaq", Access::Staff, [&support](const rpc::Call& call) {
    const input::Input& in = call.input;
    store::SupportFaqRecord faq;
    // A blank category is stored as nullopt and comes back as null from faq_json.
    faq.category = non_blank(in.optional_text("category", 40));
    faq.question_zh = trimmed(in.optional_text("questionZh", 500).value_or(""));
    faq.answer_zh = trimmed(in.optional_text("answerZh", 4000).value_or(""));
    // The Chinese question and answer are required after trimming; the English fields are optional
    // and become nullopt when blank.
    if (faq.question_zh.empty() || faq.answer_zh.empty()) throw input::InputError(kFaqNeedsChinese);
    faq.question_en = non_blank(in.optional_text("questionEn", 500));
    faq.answer_en = non_blank(in.optional_text("answerEn", 4000));
    // sortOrder defaults to 0 within ±1,000,000, and enabled defaults to true, so a new FAQ is
    // visible unless it says otherwise.
    faq.sort_order = in.optional_integer("sortOrder", -1'000'000, 1'000'000).value_or(0);
    faq.enabled = in.optional_boolean("enabled").value_or(true);
    // With an id, the FAQ is replaced and a false from update_faq means no such id exists. Without
    // an id, add_faq stores a new FAQ and its returned id goes back to the caller.
    if (auto id = in.optional_integer("id", 1, INT64_MAX / 2)) {
      faq.id = *id;
      if (!support.update_faq(faq)) throw shop::Refusal(shop::Reason::not_found, kFaqNotFound);
    } else {
      faq.id = support.add_faq(faq);
    }
    return structured::Value(json{{"id", faq.id}});
  });

  // The id comes bare, not in an object.
  registry.mutation("customerService.removeFaq", Access::Staff, [&support](const rpc::Call& call) {
    // The number must be at least 1 and whole: 3.0 passes, while 3.5 fails because it casts to 3
    // and 3 != 3.5.
    auto number = call.input.as_number();
    if (!number || *number < 1 || *number != static_cast<double>(static_cast<std::int64_t>(*number)))
      throw input::InputError("the FAQ id must be a whole number");
    if (!support.remove_faq(static_cast<std::int64_t>(*number)))
      throw shop::Refusal(shop::Reason::not_found, kFaqNotFound);
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("customerService.importRecommendedFaqs", Access::Staff, [&support](const rpc::Call&) {
    // Runs recommended_faqs through import_faqs and reports its created, updated and removed
    // counts unchanged.
    auto counts = support.import_faqs(support::recommended_faqs());
    return structured::Value(
        json{{"created", counts.created}, {"updated", counts.updated}, {"removed", counts.removed}});
  });
}

}  // namespace morvik::procedures
