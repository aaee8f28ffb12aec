/*
 * Registers the customer-service chat procedures and turns their JSON input into calls on the
 * shared SupportDesk. Each handler validates its members through InputReader, so a bad member is
 * refused as BAD_REQUEST before the desk is touched, then shapes the desk's answer as JSON.
 * Sessions are named by a client-supplied sessionId of at most 64 characters; ensureSession starts
 * or resumes one, and the other chat calls name it.
 */
#include "procedures/support_procedures.hpp"

#include "rpc/input_reader.hpp"
#include "rpc/rpc_error.hpp"

namespace morvik::procedures {

using nlohmann::json;
using rpc::ErrorCode;
using rpc::RpcError;

namespace {

constexpr std::size_t kSessionIdMax = 64;
constexpr std::size_t kMessageMax = 4000;

// locale is required, and only "zh" or "en" pass; anything else, including "ZH", is refused.
std::string chat_locale(const rpc::InputReader& in) {
  std::string locale = in.text("locale", 8);
  if (locale != "zh" && locale != "en") throw RpcError(ErrorCode::BadRequest, "locale must be zh or en");
  return locale;
}

// pageContext may be absent or null, giving no path; any other non-object is refused, and inside
// it path is optional text of up to 2048 characters.
std::optional<std::string> page_path(const json& input) {
  auto context = input.find("pageContext");
  if (context == input.end() || context->is_null()) return std::nullopt;
  if (!context->is_object()) throw RpcError(ErrorCode::BadRequest, "pageContext must be an object");
  return rpc::InputReader(*context).optional_text("path", 2048);
}

// imageUrl and agentName appear only when set, so clients must treat them as optional.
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

void add_support_procedures(rpc::ProcedureRegistry& registry, std::shared_ptr<support::SupportDesk> desk) {
  registry.mutation("customerService.ensureSession", [desk](const rpc::Call& call) {
    json input = call.json();
    rpc::InputReader in(input);
    support::SessionRequest request;
    request.session_id = in.optional_text("sessionId", kSessionIdMax);
    request.email = in.optional_text("email", 254);
    request.locale = chat_locale(in);
    request.page_path = page_path(input);
    request.session_token = in.optional_text("sessionToken", 128);
    auto view = desk->ensure_session(request);
    return structured::Value(json{{"sessionId", view.session.id},
                                  {"messages", messages_json(view.messages)},
                                  {"status", view.session.status}});
  });

  registry.query("customerService.poll", [desk](const rpc::Call& call) {
    json input = call.json();
    rpc::InputReader in(input);
    std::string session_id = in.text("sessionId", kSessionIdMax);
    // sinceId is checked first because integer() refuses an absent member; absent or null becomes
    // 0, which is what the desk receives as the starting id.
    bool since = input.contains("sinceId") && !input["sinceId"].is_null();
    std::int64_t since_id = since ? in.integer("sinceId", 0, INT64_MAX / 2) : 0;
    auto view = desk->poll(session_id, since_id);
    json out = {{"messages", messages_json(view.messages)}, {"status", view.session.status}};
    // agentReadUntilId is left out of the answer when the session has none.
    if (view.session.agent_read_until_id) out["agentReadUntilId"] = *view.session.agent_read_until_id;
    return structured::Value(out);
  });

  registry.mutation("customerService.sendMessage", [desk](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    std::string session_id = in.text("sessionId", kSessionIdMax);
    // An absent content is passed to the desk as empty text rather than refused.
    std::string content = in.optional_text("content", kMessageMax).value_or("");
    auto image_url = in.optional_text("imageUrl", 512);
    return structured::Value(json{{"status", desk->send_message(session_id, content, image_url)}});
  });

  registry.mutation("customerService.handoff", [desk](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    std::string session_id = in.text("sessionId", kSessionIdMax);
    desk->handoff(session_id, in.optional_text("reason", 200));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("customerService.requestEmailCode", [desk](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    // Answers with whatever the desk returns for the session, under the key email.
    return structured::Value(json{{"email", desk->request_email_code(in.text("sessionId", kSessionIdMax))}});
  });

  // By order number or by mailed code; any failure means no match.
  registry.mutation("customerService.verifyEmail", [desk](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    std::string session_id = in.text("sessionId", kSessionIdMax);
    // When code is present it wins and orderId is ignored; orderId is required only when there is
    // no code.
    if (auto code = in.optional_text("code", 16)) {
      desk->verify_code(session_id, *code);
    } else {
      desk->verify_order_number(session_id, in.text("orderId", 128));
    }
    return structured::Value(json{{"ok", true}});
  });

  // locale is required here as in ensureSession and picks which FAQs the desk returns.
  registry.query("customerService.listFaqs", [desk](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    json list = json::array();
    for (const auto& faq : desk->faqs(chat_locale(in)))
      list.push_back({{"id", faq.id}, {"question", faq.question}, {"answer", faq.answer}});
    return structured::Value(list);
  });
}

}  // namespace morvik::procedures
