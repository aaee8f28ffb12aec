/*
 * Stands in for the Telegram Bot API and the Lark bot API that staff-group notifications use.
 * Accepted messages are stored in sandbox_chat_messages, and test routes read them back and switch
 * token refusal per platform. The refusal flags live only in memory, in a Refusals object shared
 * through a shared_ptr by the routes that need it, so they reset to off when the server restarts.
 */
#include "sandbox/telegram/chat_bot_counterparts.hpp"

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "channel/structured_value.hpp"
#include "input/input.hpp"
#include "util/url_codec.hpp"

namespace morvik::sandbox {

using http::HttpResponse;
using nlohmann::json;
using store::Connection;

namespace {

// The one tenant token the Lark token route hands out and the message route requires.
constexpr const char* kLarkToken = "t-sandbox-tenant-token";

struct Refusals {
  // Atomic because handlers on different worker threads read and write the flags.
  std::atomic<bool> telegram{false}, lark{false};
};

void record(store::Database& db, std::string_view platform, std::string_view chat_id, std::string_view text) {
  db.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO sandbox_chat_messages (platform, chat_id, text, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, platform)
        .bind(2, chat_id)
        .bind(3, text)
        .bind(4, store::now_ms())
        .run();
  });
}

// Invalid JSON or a non-object body becomes an empty object, so field lookups return empty strings
// and lead to the 400 or 230001 answers.
json body_of(const http::HttpRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

std::string text_of(const json& body, const char* name) {
  return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : std::string();
}

}  // namespace

void add_chat_bot_counterparts(http::Router& router, store::Database& db) {
  auto refusals = std::make_shared<Refusals>();

  // Registered at the /sandbox/telegram/ prefix, so the handler checks the full path itself and
  // answers 404 in Telegram's error shape for anything but bot<token>/sendMessage.
  router.add(
      {"POST", "/sandbox/telegram/", access::Access::Public, http::Body::raw, true},
      [&db, refusals](const http::Call& call) {
        std::string_view path = call.request.path;
        if (!path.starts_with("/sandbox/telegram/bot") || !path.ends_with("/sendMessage"))
          return HttpResponse::json(404, {{"ok", false}, {"error_code", 404}, {"description", "Not Found"}});
        // 21 is the length of "/sandbox/telegram/bot" and 12 of "/sendMessage". For example
        // "/sandbox/telegram/bot123:abc/sendMessage" yields "123:abc". Any non-empty token is
        // accepted unless refusal is on.
        std::string_view token = path.substr(21, path.size() - 21 - 12);
        if (token.empty() || refusals->telegram)
          return HttpResponse::json(401,
                                    {{"ok", false}, {"error_code", 401}, {"description", "Unauthorized"}});
        json body = body_of(call.request);
        // chat_id may be a JSON integer or a string, as Telegram allows; both are stored as text.
        std::string chat = body.contains("chat_id") && body["chat_id"].is_number_integer()
                               ? std::to_string(body["chat_id"].get<long long>())
                               : text_of(body, "chat_id");
        std::string text = text_of(body, "text");
        if (chat.empty() || text.empty())
          return HttpResponse::json(
              400, {{"ok", false}, {"error_code", 400}, {"description", "Bad Request: chat not found"}});
        record(db, "telegram", chat, text);
        return HttpResponse::json(200, {{"ok", true}, {"result", {{"message_id", 1}}}});
      });

  router.add(
      {"POST", "/sandbox/lark/open-apis/auth/v3/tenant_access_token/internal", access::Access::Public,
       http::Body::raw},
      [refusals](const http::Call& call) {
        json body = body_of(call.request);
        // Refusal for Lark acts here only. Any non-empty app id and secret get the fixed token,
        // valid for 7200 seconds.
        if (refusals->lark || text_of(body, "app_id").empty() || text_of(body, "app_secret").empty())
          return HttpResponse::json(200, {{"code", 10014}, {"msg", "app secret invalid"}});
        return HttpResponse::json(200, {{"code", 0}, {"tenant_access_token", kLarkToken}, {"expire", 7200}});
      });

  router.add({"POST", "/sandbox/lark/open-apis/im/v1/messages", access::Access::Public, http::Body::raw},
             [&db](const http::Call& call) {
               // Lark reports errors as HTTP 200 with a non-zero code. This route checks only the
               // bearer token, not the refusal flag.
               if (call.request.header("authorization") != std::string("Bearer ") + kLarkToken)
                 return HttpResponse::json(200, {{"code", 99991663}, {"msg", "Invalid access token"}});
               json body = body_of(call.request);
               // Lark's "content" is itself a JSON string, such as {"text":"hi"}, so it is parsed
               // a second time to reach the text.
               json content = json::parse(text_of(body, "content"), nullptr, false);
               std::string text = content.is_object() ? text_of(content, "text") : std::string();
               std::string chat = text_of(body, "receive_id");
               if (chat.empty() || text.empty())
                 return HttpResponse::json(200, {{"code", 230001}, {"msg", "invalid receive_id or content"}});
               record(db, "lark", chat, text);
               return HttpResponse::json(200, {{"code", 0}, {"msg", "success"}});
             });

  router.add({"GET", "/api/sandbox/chat/sent", access::Access::Public}, [&db](const http::Call& call) {
    // Defaults to telegram; newest first by row id, at most 100 messages.
    std::string platform = url::query_value(call.request.query, "platform").value_or("telegram");
    json list = json::array();
    db.read([&](Connection& c) {
      auto stmt = c.prepare(
          "SELECT chat_id, text, created_at FROM sandbox_chat_messages WHERE platform = ?1 ORDER BY id DESC "
          "LIMIT 100");
      stmt.bind(1, platform);
      while (stmt.step())
        list.push_back({{"chatId", stmt.text(0)},
                        {"text", stmt.text(1)},
                        {"createdAt", structured::format_iso_date(stmt.integer(2))}});
    });
    return HttpResponse::json(200, list);
  });

  router.add({"POST", "/api/sandbox/chat/control", access::Access::Public, http::Body::json},
             [refusals](const http::Call& call) {
               std::string platform = call.body.text("platform", 16);
               // "refuse" defaults to false, so {"platform": "lark"} alone lifts a refusal.
               bool refuse = call.body.optional_boolean("refuse").value_or(false);
               if (platform == "telegram")
                 refusals->telegram = refuse;
               else if (platform == "lark")
                 refusals->lark = refuse;
               else
                 return HttpResponse::error(400, "platform must be telegram or lark");
               return HttpResponse::json(200, {{"ok", true}});
             });
}

}  // namespace morvik::sandbox
