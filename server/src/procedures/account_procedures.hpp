#pragma once

#include <nlohmann/json.hpp>

#include "mail/mail_transport.hpp"
#include "payments/payment_provider.hpp"
#include "rpc/procedure_registry.hpp"
#include "store/stores.hpp"

namespace morvik::procedures {

// account.me, logout, requestLoginCode, verifyLoginCode, loginWithPassword,
// requestPasswordReset, resetPassword, setPassword, createRecharge,
// rechargeStatus, ledger
// The providers a recharge can be paid with; a missing one refuses its method.
struct RechargeProviders {
  payments::PaymentProvider* wechat = nullptr;
  payments::PaymentProvider* crypto = nullptr;
};

void add_account_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores,
                            mail::MailTransport& mail, RechargeProviders providers);

// The customer whose `sessionToken` the input carries; UNAUTHORIZED (with a
// message for the buyer) when it carries none or one that no longer works.
store::Customer signed_in_customer(store::AccountStore& accounts, const nlohmann::json& input);

// Dollars as the wallet accepts them: positive, at most two decimals, at most
// `max_cents`. BAD_REQUEST with a message for the buyer otherwise.
std::int64_t wallet_cents(double dollars, std::int64_t max_cents);

}  // namespace morvik::procedures
