/*
 * Registers the public nowpayments.payOptions query, which answers an array holding one pay-option
 * JSON object for each crypto currency returned by the settings store's configuration, in that
 * order.
 */
#include "payments/crypto_currencies.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

void add_nowpayments_procedures(rpc::ProcedureRegistry& registry, const store::SettingsStore& settings) {
  registry.query("nowpayments.payOptions", Access::Public, [&settings](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& currency : payments::configured_crypto_currencies(settings))
      list.push(Value(payments::pay_option_json(currency)));
    return list;
  });
}

}  // namespace morvik::procedures
