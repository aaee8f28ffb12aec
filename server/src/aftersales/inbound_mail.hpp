// Inbound supplier mail: the mail provider posts each received mail to our
// webhook ("email.received"), signed with the secret staff entered; the
// staff's rules pick the order number and credentials out of it, and (unless
// in dry-run) complete the order, mail the credentials to the buyer and leave
// a notice for the chat group.
//
// Signatures follow the provider's scheme: HMAC-SHA256 over
// "<id>.<timestamp>.<body>" with the secret ("whsec_" + base64), sent as
// space-separated "v1,<base64>" entries. Deliveries outside the tolerance or
// seen before are refused, so a captured delivery cannot be played again.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mailer.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::aftersales {

inline constexpr const char* kInboundMailPath = "/api/inbound/resend";
inline constexpr std::int64_t kSignatureToleranceSeconds = 5 * 60;

enum class SignatureCheck { valid, missing, mismatch, stale };

// "v1,<base64 HMAC>" of a delivery.
std::string sign_delivery(std::string_view secret, std::string_view id, std::string_view timestamp,
                          std::string_view body);
SignatureCheck check_signature(std::string_view secret, std::string_view id, std::string_view timestamp,
                               std::string_view body, std::string_view signatures, std::int64_t now_seconds);

// A rule or configuration staff cannot save; the message says which and why.
class RuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks and normalises the rules as the console sends them (defaults filled
// in, every pattern compiled once); throws RuleError.
nlohmann::json normalised_rules(const nlohmann::json& rules);

struct ReceivedMail {
  std::string from, subject, text, html;
  std::vector<std::string> to;
};

// What the rules made of one mail.
struct MailOutcome {
  std::string outcome;  // see InboundMail::receive
  std::optional<std::string> rule_id, rule_name, order_no, order_id, kami;
  std::optional<std::string> notice_target, notice_title, notice_text;
};

// The rules applied to a mail, without touching anything (the order lookup
// is given): first enabled rule that matches wins.
MailOutcome apply_rules(const nlohmann::json& rules, const ReceivedMail& mail);

class InboundMail {
 public:
  using Clock = std::function<std::int64_t()>;

  InboundMail(store::Database& db, store::SettingsStore& settings, store::SecretStore& secrets,
              mail::Mailer& mailer, Clock clock);

  // {secretSet, enabled, dryRun, rules}; never the secret.
  nlohmann::json config() const;
  // Secret only when given (trimmed, non-empty). Throws RuleError.
  void save(std::optional<std::string> secret, bool enabled, bool dry_run, const nlohmann::json& rules);
  std::optional<std::string> secret() const;

  enum class Verdict {
    accepted,
    not_configured,
    unsigned_delivery,
    bad_signature,
    stale,
    replayed,
    bad_body
  };
  struct Receipt {
    Verdict verdict;
    MailOutcome outcome;
  };
  // One delivery as it reached the webhook. Outcomes: "disabled",
  // "no_rule", "dry_run", "completed", "notified" (rule without order
  // update), "no_order_no", "order_not_found", "already_delivered",
  // "not_paid".
  Receipt receive(std::string_view id, std::string_view timestamp, std::string_view signatures,
                  std::string_view body);

  // Newest first.
  nlohmann::json recent(int limit) const;

  // Told of each accepted mail whose rule leaves a notice for the chat group
  // (not in dry-run), after it is recorded.
  void on_notice(std::function<void(const MailOutcome&)> f) { on_notice_ = std::move(f); }

 private:
  store::Database& db_;
  store::SettingsStore& settings_;
  store::SecretStore& secrets_;
  mail::Mailer& mailer_;
  Clock clock_;
  std::function<void(const MailOutcome&)> on_notice_;
};

}  // namespace morvik::aftersales
