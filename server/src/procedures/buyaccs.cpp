/*
 * Registers the BuyAccs supplier settings for staff: a query that returns the supplier's config,
 * and a mutation that applies one change per call. The mutation counts which of four keys are
 * present and refuses anything but exactly one. It then dispatches on that key to the matching
 * BuyAccs setter and answers {ok: true}.
 */
#include <cctype>
#include <nlohmann/json.hpp>

#include "procedures/buyaccs_procedures.hpp"
#include "shop/refusal.hpp"

namespace morvik::procedures {

using access::Access;
using shop::Reason;
using shop::Refusal;

void add_buyaccs_procedures(rpc::ProcedureRegistry& registry, suppliers::BuyAccs& buyaccs) {
  registry.query("settings.getBuyaccsConfig", Access::Staff,
                 [&buyaccs](const rpc::Call&) { return structured::Value(buyaccs.config()); });

  // Exactly one change per call, so a key is never resent with another field.
  registry.mutation("settings.setBuyaccsConfig", Access::Staff, [&buyaccs](const rpc::Call& call) {
    const input::Input& in = call.input;
    int changes = 0;
    // Counts how many of the four setting keys are present. None, or two or more, is refused
    // before anything changes.
    for (const char* name : {"lowBalanceThresholdUsd", "apiKey", "clearApiKey", "syncEnabled"})
      if (in.find(name)) ++changes;
    if (changes != 1)
      throw Refusal(Reason::invalid,
                    "一次只改一项:lowBalanceThresholdUsd、apiKey、clearApiKey 或 syncEnabled");
    if (in.find("lowBalanceThresholdUsd")) {
      // The threshold must be a number between 0 and 1,000,000.
      buyaccs.set_low_balance_threshold(in.number("lowBalanceThresholdUsd", 0, 1'000'000));
    } else if (in.find("apiKey")) {
      // The key is trimmed of whitespace at both ends after the length check. A key that is only
      // whitespace is refused.
      std::string key = in.text("apiKey", 512);
      while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
      while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front()))) key.erase(key.begin());
      if (key.empty()) throw Refusal(Reason::invalid, "请输入新的 API Key");
      buyaccs.set_api_key(key);
    } else if (in.find("clearApiKey")) {
      // Only the value true clears the key; false or anything else is refused.
      if (in.optional_boolean("clearApiKey") != true)
        throw Refusal(Reason::invalid, "clearApiKey 只能是 true");
      buyaccs.clear_api_key();
    } else {
      // The count check leaves syncEnabled as the only key present on this branch, and the
      // optional is dereferenced on that basis.
      buyaccs.set_sync_enabled(*in.optional_boolean("syncEnabled"));
    }
    return structured::Value(nlohmann::json{{"ok", true}});
  });
}

}  // namespace morvik::procedures
