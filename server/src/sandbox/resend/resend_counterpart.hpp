// The mail provider's side of inbound mail, with --sandbox: on demand it
// posts an "email.received" delivery to our webhook over HTTP, signed with
// the stored secret as the provider would sign it, or forged.
//
//   POST /api/sandbox/inbound-mail {from, to, subject, text?, html?, forge?}
//        forge: "wrong-secret", "stale", "unsigned" or "replay" (the same
//        delivery twice); answers the webhook's {status, body, deliveryId}.
#pragma once

#include <functional>
#include <string>

#include "aftersales/inbound_mail.hpp"
#include "http/router.hpp"

namespace morvik::sandbox {

void add_resend_counterpart(http::Router& router, const aftersales::InboundMail& inbound,
                            std::function<std::string()> origin);

}  // namespace morvik::sandbox
