// The sandbox's chat platforms for staff groups, mounted with --sandbox:
//
//   POST /sandbox/telegram/bot<token>/sendMessage               Telegram Bot API
//   POST /sandbox/lark/open-apis/auth/v3/tenant_access_token/internal   Lark bot: app token
//   POST /sandbox/lark/open-apis/im/v1/messages?receive_id_type=chat_id  Lark bot: a message
//
// and, for tests, the controls
//
//   GET  /api/sandbox/chat/sent?platform=telegram|lark   what was delivered, newest first
//   POST /api/sandbox/chat/control {platform, refuse}      refuse every token (or stop)
//
// Messages are kept in the database (sandbox_chat_messages).
#pragma once

#include "http/router.hpp"
#include "store/database.hpp"

namespace morvik::sandbox {

void add_chat_bot_counterparts(http::Router& router, store::Database& db);

}  // namespace morvik::sandbox
