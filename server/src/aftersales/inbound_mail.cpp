/*
 * Receives signed webhook deliveries of inbound mail, checks the HMAC-SHA256 signature and its
 * timestamp, and runs staff-configured rules over the mail to extract an order number, credentials
 * and extra fields by regular expression. Rules are validated and rebuilt by normalised_rules when
 * saved, so apply_rules and receive read their members without further checks. receive then, in
 * one write transaction, ignores a delivery id already logged, may complete the fulfilment of a
 * paid, undelivered order and queue its delivery mail, and logs every new delivery in
 * inbound_mails, which recent() lists. Notices for completed or notified outcomes go to on_notice_
 * after that transaction.
 */
#include "aftersales/inbound_mail.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "orders/order_wording.hpp"
#include "store/orders_store.hpp"
#include "util/log.hpp"

namespace morvik::aftersales {

using json = nlohmann::json;
using store::Connection;

namespace {

// Settings key for enabled, dryRun and the normalised rules; the signing secret is kept apart in
// the secret store under kSecretKey.
constexpr const char* kConfigKey = "inbound_mail";
constexpr const char* kSecretKey = "inbound_mail_signing_secret";
// Rules search at most this much of a mail: the regex engine recurses per
// character, and supplier notices are short.
constexpr std::size_t kSearchLimit = 16 * 1024;
// At most 50 rules per save and 500 characters per pattern, both enforced when rules are saved.
constexpr std::size_t kMaxRules = 50;
constexpr std::size_t kMaxPattern = 500;

// Padded base64 through OpenSSL: the buffer holds 4 characters per started group of 3 bytes, e.g.
// 32 MAC bytes give 44 characters, and is cut to the length EVP_EncodeBlock reports.
std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Rejects empty text and lengths not a multiple of 4. EVP_DecodeBlock counts padding as zero
// bytes, so they are cut off: "YQ==" decodes to 3 bytes, minus 2 for padding, leaving 1.
std::optional<std::string> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// The provider's secrets are "whsec_" + base64 of the key; anything else is
// taken as the key itself.
std::string signing_key(std::string_view secret) {
  // If the part after the prefix is not valid base64, the whole secret, prefix included, is used
  // as the key.
  if (secret.starts_with("whsec_"))
    if (auto key = unbase64(secret.substr(6))) return *key;
  return std::string(secret);
}

// Folds ASCII letters byte by byte; the unsigned char parameter keeps bytes above 127 from
// reaching tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool contains_folded(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

// Gives fallback both when the member is missing and when it is not a string, so a wrongly typed
// field quietly takes the default.
std::string text_member(const json& object, const char* name, std::string fallback = "") {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Validates one extraction spec and returns it with all three members filled: source defaults to
// default_source, group to 1 and regex to empty, which turns the extraction off. A non-object spec
// counts as empty; error messages name the rule and field through what.
json extraction(const json& in, const char* default_source, const std::string& what) {
  json spec = in.is_object() ? in : json::object();
  std::string source = text_member(spec, "source", default_source);
  if (source != "subject" && source != "text" && source != "html")
    throw RuleError(what + ": 来源必须是 subject、text 或 html");
  std::string pattern = text_member(spec, "regex");
  if (pattern.size() > kMaxPattern) throw RuleError(what + ": 正则过长");
  int group = 1;
  // A non-integer group is ignored and keeps 1.
  if (auto g = spec.find("group"); g != spec.end() && g->is_number_integer()) group = g->get<int>();
  if (group < 0 || group > 20) throw RuleError(what + ": 捕获组需在 0 到 20 之间");
  if (!pattern.empty()) {
    try {
      // Compiled only to check it; extract compiles the pattern again for each mail.
      std::regex compiled(pattern, std::regex::ECMAScript);
      // mark_count is the number of capture groups, and group 0, the whole match, always exists.
      // This RuleError is no regex_error, so it passes the catch below unchanged.
      if (compiled.mark_count() < static_cast<unsigned>(group))
        throw RuleError(what + ": 正则没有第 " + std::to_string(group) + " 个捕获组");
    } catch (const std::regex_error& e) {
      throw RuleError(what + ": 正则无效(" + e.what() + ")");
    }
  }
  return {{"source", source}, {"regex", pattern}, {"group", group}};
}

// Returns nullopt when the spec has no pattern, nothing matches, the group took no part in the
// match, or the value is only whitespace.
std::optional<std::string> extract(const json& spec, const ReceivedMail& mail) {
  const std::string pattern = spec.value("regex", "");
  if (pattern.empty()) return std::nullopt;
  const std::string source = spec.value("source", "text");
  const std::string& whole = source == "subject" ? mail.subject : source == "html" ? mail.html : mail.text;
  // Only the first kSearchLimit bytes are searched, so text past 16 KiB never matches.
  const std::string text = whole.substr(0, kSearchLimit);
  std::smatch match;
  try {
    // Errors raised while matching, not only while compiling, are caught below.
    if (!std::regex_search(text, match, std::regex(pattern, std::regex::ECMAScript))) return std::nullopt;
  } catch (const std::regex_error&) {
    return std::nullopt;  // e.g. too complex for this mail
  }
  // A group beyond the pattern's groups fails the bounds check rather than indexing past match.
  auto group = static_cast<std::size_t>(spec.value("group", 1));
  if (group >= match.size() || !match[group].matched) return std::nullopt;
  std::string value = match[group].str();
  // Trim, credentials often come with the line's spaces.
  auto first = value.find_first_not_of(" \t\r\n");
  auto last = value.find_last_not_of(" \t\r\n");
  // E.g. "  AB-12" followed by a CRLF yields "AB-12".
  return first == std::string::npos ? std::nullopt : std::optional(value.substr(first, last - first + 1));
}

// Every non-empty criterion must hold: to must equal one recipient exactly, ignoring case, while
// from and subject only need to contain the text, ignoring case. A rule with all three empty
// matches every mail.
bool rule_matches(const json& rule, const ReceivedMail& mail) {
  // Expects a normalised rule, whose match always has the three string members.
  const json& match = rule["match"];
  const std::string to = match.value("to", ""), from = match.value("from", ""),
                    subject = match.value("subject", "");
  if (!to.empty() && std::none_of(mail.to.begin(), mail.to.end(),
                                  [&](const std::string& address) { return lower(address) == lower(to); }))
    return false;
  if (!from.empty() && !contains_folded(mail.from, from)) return false;
  if (!subject.empty() && !contains_folded(mail.subject, subject)) return false;
  return true;
}

// Replaces each {{name}} with its value, names in the given order, e.g. "{{orderNo}}: {{kami}}"
// with orderNo A1 and kami x gives "A1: x". The search resumes after the inserted value, so a
// value containing its own placeholder is not expanded again; unknown placeholders stay as
// written.
std::string render(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{{" + name + "}}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
      text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace

// ------------------------------------------------------------ signature ----

std::string sign_delivery(std::string_view secret, std::string_view id, std::string_view timestamp,
                          std::string_view body) {
  // A whsec_ secret is decoded to raw key bytes first.
  const std::string key = signing_key(secret);
  std::string signed_text;
  signed_text.reserve(id.size() + timestamp.size() + body.size() + 2);
  // The signed text is id, timestamp and body joined by dots, with the timestamp exactly as
  // received.
  signed_text.append(id).append(".").append(timestamp).append(".").append(body);
  unsigned char mac[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  // One-shot HMAC-SHA256; a failure throws rather than returning an unusable signature.
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                 reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size(), mac,
                 sizeof mac, &size))
    throw std::runtime_error("cannot compute a signature");
  // Prefixed with v1 and a comma, the form each entry of the signatures header takes.
  return "v1," + base64(mac, size);
}

SignatureCheck check_signature(std::string_view secret, std::string_view id, std::string_view timestamp,
                               std::string_view body, std::string_view signatures, std::int64_t now_seconds) {
  // Any empty header counts as unsigned; the 12-digit cap keeps the parsed number far inside
  // int64.
  if (id.empty() || timestamp.empty() || signatures.empty() || timestamp.size() > 12)
    return SignatureCheck::missing;
  std::int64_t sent = 0;
  for (char c : timestamp) {
    // Any non-digit, a sign included, makes the delivery count as unsigned rather than mismatched.
    if (c < '0' || c > '9') return SignatureCheck::missing;
    sent = sent * 10 + (c - '0');
  }
  const std::string expected = sign_delivery(secret, id, timestamp, body);
  bool found = false;
  // Every entry is compared, in constant time each, so timing tells nothing.
  std::size_t at = 0;
  // The header is split on single spaces; each entry must equal the whole expected string, v1
  // prefix included, and an empty entry from doubled spaces simply fails to match.
  while (at < signatures.size()) {
    std::size_t end = signatures.find(' ', at);
    if (end == std::string_view::npos) end = signatures.size();
    std::string_view entry = signatures.substr(at, end - at);
    if (entry.size() == expected.size() && CRYPTO_memcmp(entry.data(), expected.data(), expected.size()) == 0)
      found = true;
    at = end + 1;
  }
  // Freshness is checked only after a genuine signature, so stale is never reported for a forged
  // delivery. The window is kSignatureToleranceSeconds either side of now_seconds, inclusive at
  // both ends.
  if (!found) return SignatureCheck::mismatch;
  if (sent < now_seconds - kSignatureToleranceSeconds || sent > now_seconds + kSignatureToleranceSeconds)
    return SignatureCheck::stale;
  return SignatureCheck::valid;
}

// ---------------------------------------------------------------- rules ----

json normalised_rules(const json& rules) {
  // Rebuilds each rule from known members only, so unknown members are dropped and every member
  // apply_rules and receive read is present with its type. Any invalid rule throws RuleError, and
  // then no rules are returned.
  if (!rules.is_array()) throw RuleError("rules 必须是列表");
  if (rules.size() > kMaxRules) throw RuleError("规则最多 50 条");
  json out = json::array();
  for (const auto& in : rules) {
    if (!in.is_object()) throw RuleError("每条规则必须是对象");
    json rule;
    std::string name = text_member(in, "name", "新规则");
    if (name.size() > 200) throw RuleError("规则名称过长");
    const std::string what = "规则「" + name + "」";
    std::string id = text_member(in, "id");
    // The id is required because receive finds the matched rule again by it.
    if (id.empty() || id.size() > 64) throw RuleError(what + ": 缺少规则 id");
    rule["id"] = id;
    rule["name"] = name;
    rule["enabled"] = in.value("enabled", true);
    const json match = in.value("match", json::object());
    rule["match"] = {{"to", text_member(match, "to")},
                     {"from", text_member(match, "from")},
                     {"subject", text_member(match, "subject")}};
    const json parse = in.value("parse", json::object());
    json extra = json::object();
    // Extra fields are read from the text body by default; an extra that is not an object is
    // ignored.
    if (auto e = parse.find("extra"); e != parse.end() && e->is_object())
      for (const auto& [key, spec] : e->items()) {
        if (key.empty() || key.size() > 64) throw RuleError(what + ": 附加字段名无效");
        extra[key] = extraction(spec, "text", what + " 附加字段 " + key);
      }
    // orderNo defaults to the subject and kami to the text body.
    rule["parse"] = {
        {"orderNo", extraction(parse.value("orderNo", json::object()), "subject", what + " 订单号")},
        {"kami", extraction(parse.value("kami", json::object()), "text", what + " 卡密")},
        {"extra", extra}};
    auto supplier = in.find("supplierId");
    // supplierId is kept only as an integer or a string; any other value becomes null.
    rule["supplierId"] = supplier != in.end() && (supplier->is_number_integer() || supplier->is_string())
                             ? *supplier
                             : json(nullptr);
    const json order = in.value("order", json::object());
    std::string status = text_member(order, "setStatus", "delivered");
    // An empty setStatus falls back to delivered, like a missing one.
    if (status.empty()) status = "delivered";
    if (status != "processing" && status != "delivered" && status != "failed" && status != "refunded")
      throw RuleError(what + ": fulfill_status 只能是 processing、delivered、failed 或 refunded");
    rule["order"] = {{"update", order.value("update", false)}, {"setStatus", status}};
    const json lark = in.value("lark", json::object());
    std::string target = text_member(lark, "target", "order");
    if (target != "order" && target != "system") throw RuleError(what + ": 推送群只能是 order 或 system");
    // The default template uses the orderNo and kami placeholders, which apply_rules always fills.
    rule["lark"] = {{"target", target},
                    {"title", text_member(lark, "title")},
                    {"template", text_member(lark, "template", "订单 {{orderNo}} 已完成\n卡密:{{kami}}")}};
    out.push_back(std::move(rule));
  }
  return out;
}

// The first enabled rule that matches wins and later rules are not tried. A failed extraction does
// not stop it: the value renders as an empty string and stays nullopt in the outcome.
MailOutcome apply_rules(const json& rules, const ReceivedMail& mail) {
  MailOutcome result;
  for (const auto& rule : rules) {
    if (!rule.value("enabled", true) || !rule_matches(rule, mail)) continue;
    result.rule_id = rule["id"].get<std::string>();
    result.rule_name = rule["name"].get<std::string>();
    const json& parse = rule["parse"];
    result.order_no = extract(parse["orderNo"], mail);
    result.kami = extract(parse["kami"], mail);
    std::vector<std::pair<std::string, std::string>> values = {{"orderNo", result.order_no.value_or("")},
                                                               {"kami", result.kami.value_or("")}};
    // Extras follow orderNo and kami in the list, and render handles the first entry of a name
    // first, so an extra named orderNo or kami never replaces them in the text.
    for (const auto& [key, spec] : parse["extra"].items())
      values.emplace_back(key, extract(spec, mail).value_or(""));
    const json& lark = rule["lark"];
    result.notice_target = lark["target"].get<std::string>();
    std::string title = lark["title"].get<std::string>();
    // An empty title falls back to the rule's name.
    result.notice_title = title.empty() ? *result.rule_name : title;
    result.notice_text = render(lark["template"].get<std::string>(), values);
    // matched asks receive to update the order; notified means the rule only raises a notice.
    result.outcome = rule["order"].value("update", false) ? "matched" : "notified";
    return result;
  }
  result.outcome = "no_rule";
  return result;
}

// ------------------------------------------------------------- service ----

InboundMail::InboundMail(store::Database& db, store::SettingsStore& settings, store::SecretStore& secrets,
                         mail::Mailer& mailer, Clock clock)
    : db_(db), settings_(settings), secrets_(secrets), mailer_(mailer), clock_(std::move(clock)) {}

// Reports whether a secret is set but never the secret itself; a stored config lacking a member
// gets enabled false, dryRun true and no rules.
json InboundMail::config() const {
  json stored = settings_.get(kConfigKey).value_or(json::object());
  return {{"secretSet", secret().has_value()},
          {"enabled", stored.value("enabled", false)},
          {"dryRun", stored.value("dryRun", true)},
          {"rules", stored.value("rules", json::array())}};
}

// A stored empty string counts as no secret.
std::optional<std::string> InboundMail::secret() const {
  auto value = secrets_.get(kSecretKey);
  return value && !value->empty() ? value : std::nullopt;
}

void InboundMail::save(std::optional<std::string> secret, bool enabled, bool dry_run, const json& rules) {
  // Rules are validated before anything is written, so a RuleError leaves both the secret and the
  // settings unchanged.
  json normal = normalised_rules(rules);
  if (secret) {
    auto first = secret->find_first_not_of(" \t\r\n");
    auto last = secret->find_last_not_of(" \t\r\n");
    std::string trimmed = first == std::string::npos ? "" : secret->substr(first, last - first + 1);
    if (trimmed.size() > 256) throw RuleError("Signing Secret 过长");
    // An absent or blank secret keeps the stored one, so this method cannot clear it.
    if (!trimmed.empty()) secrets_.put(kSecretKey, trimmed);
  }
  // Writes the whole config at once, replacing all earlier rules.
  settings_.put(kConfigKey, {{"enabled", enabled}, {"dryRun", dry_run}, {"rules", normal}});
}

InboundMail::Receipt InboundMail::receive(std::string_view id, std::string_view timestamp,
                                          std::string_view signatures, std::string_view body) {
  // Nothing is verified or logged until a secret is set.
  auto key = secret();
  if (!key) return {Verdict::not_configured, {}};
  const std::int64_t now = clock_();
  // clock_ is in milliseconds here: received_at stores the value as it is, while the signature
  // check gets whole seconds.
  switch (check_signature(*key, id, timestamp, body, signatures, now / 1000)) {
    case SignatureCheck::valid:
      break;
    case SignatureCheck::missing:
      return {Verdict::unsigned_delivery, {}};
    case SignatureCheck::mismatch:
      return {Verdict::bad_signature, {}};
    case SignatureCheck::stale:
      return {Verdict::stale, {}};
  }
  // Long delivery ids are refused only after the signature check and are never logged.
  if (id.size() > 128) return {Verdict::bad_body, {}};
  // Parsing without exceptions gives a discarded value for malformed JSON, which then fails the
  // is_object check.
  json event = json::parse(body, nullptr, false);
  if (!event.is_object() || !event.contains("data") || !event["data"].is_object())
    return {Verdict::bad_body, {}};
  const json& data = event["data"];
  ReceivedMail mail;
  mail.from = text_member(data, "from");
  mail.subject = text_member(data, "subject");
  mail.text = text_member(data, "text");
  mail.html = text_member(data, "html");
  // to may be one address or a list; non-string entries are skipped.
  if (auto to = data.find("to"); to != data.end()) {
    if (to->is_string()) mail.to.push_back(to->get<std::string>());
    if (to->is_array())
      for (const auto& address : *to)
        if (address.is_string()) mail.to.push_back(address.get<std::string>());
  }

  // The config is read once, so matching and the later rule lookup use the same snapshot of rules.
  const json current = config();
  const bool is_mail = text_member(event, "type") == "email.received";
  const bool dry_run = current["dryRun"].get<bool>();
  MailOutcome outcome;
  // A disabled service and other event types are still logged below, with the outcome disabled.
  if (!current["enabled"].get<bool>() || !is_mail)
    outcome.outcome = "disabled";
  else
    outcome = apply_rules(current["rules"], mail);
  // A dry run keeps extraction and logging but never touches the order, and raises no notice,
  // since on_notice_ fires only for completed or notified.
  if (outcome.outcome == "matched" && dry_run) outcome.outcome = "dry_run";

  std::string to_text;
  for (const auto& address : mail.to) to_text += (to_text.empty() ? "" : ", ") + address;
  std::optional<std::string> completed;
  // Replay check, order update, mail and log row share one transaction, so a delivery id is either
  // fully handled and logged or not at all.
  bool replayed = db_.write([&](Connection& c) {
    auto seen = c.prepare("SELECT 1 FROM inbound_mails WHERE delivery_id = ?1");
    seen.bind(1, id);
    // A delivery id already logged returns at once, so a retried webhook changes nothing and is
    // not logged again.
    if (seen.step()) return true;
    if (outcome.outcome == "matched") {
      if (!outcome.order_no) {
        outcome.outcome = "no_order_no";
      } else {
        // The extracted number may be the supplier's order number or the shop's own order id; the
        // newest matching order wins.
        auto find = c.prepare(
            "SELECT order_id FROM orders WHERE supplier_order_no = ?1 OR order_id = ?1 ORDER BY id DESC "
            "LIMIT 1");
        find.bind(1, *outcome.order_no);
        auto order = find.step() ? store::OrdersStore::find(c, find.text(0)) : std::nullopt;
        if (!order) {
          outcome.outcome = "order_not_found";
        } else {
          outcome.order_id = order->order_id;
          // Finds the matched rule by its id in the same config snapshot apply_rules used, to read
          // the status it sets.
          const auto& rule = *std::find_if(current["rules"].begin(), current["rules"].end(),
                                           [&](const json& r) { return r["id"] == *outcome.rule_id; });
          const std::string status = rule["order"]["setStatus"].get<std::string>();
          if (order->status != store::order_status::paid) {
            outcome.outcome = "not_paid";
          } else if (order->credentials && !order->credentials->empty()) {
            // Delivered before (by the supplier or an earlier mail): never twice.
            outcome.outcome = "already_delivered";
          } else {
            // Sets the rule's status and the extracted credentials; when no credentials were
            // extracted the status still changes but no mail is queued.
            store::OrdersStore::set_fulfilment(c, order->order_id, outcome.kami, status, false, now);
            if (outcome.kami) {
              // English title whenever the locale is not zh and title_en exists.
              const std::string title =
                  order->locale != shop::Locale::zh && order->title_en ? *order->title_en : order->title;
              auto m = orders::wording::delivered_mail(
                  order->locale, {order->order_id, title, order->quantity, *outcome.kami});
              mailer_.queue(c, {order->email, m.subject, m.text, now});
            }
            outcome.outcome = "completed";
            completed = order->order_id;
          }
        }
      }
    }
    // Every new delivery is logged whatever its outcome, disabled and no_rule included.
    c.prepare(
         "INSERT INTO inbound_mails (delivery_id, received_at, mail_from, mail_to, subject, rule_id, "
         "rule_name, "
         "dry_run, outcome, order_no, order_id, kami, notice_target, notice_title, notice_text) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)")
        .bind(1, id)
        .bind(2, now)
        .bind(3, mail.from)
        .bind(4, to_text)
        .bind(5, mail.subject)
        .bind(6, outcome.rule_id)
        .bind(7, outcome.rule_name)
        .bind(8, dry_run ? 1 : 0)
        .bind(9, outcome.outcome)
        .bind(10, outcome.order_no)
        .bind(11, outcome.order_id)
        .bind(12, outcome.kami)
        .bind(13, outcome.notice_target)
        .bind(14, outcome.notice_title)
        .bind(15, outcome.notice_text)
        .run();
    return false;
  });
  if (replayed) return {Verdict::replayed, {}};
  // Called after the transaction has committed, and only when the rule produced notice text.
  if (on_notice_ && outcome.notice_text && (outcome.outcome == "completed" || outcome.outcome == "notified"))
    on_notice_(outcome);
  log::info("inbound-mail", "outcome=" + outcome.outcome +
                                (completed ? " order=" + log::redact_order(*completed) : std::string()));
  return {Verdict::accepted, outcome};
}

// Newest first, at most limit rows; NULL text columns become JSON null.
json InboundMail::recent(int limit) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, received_at, mail_from, mail_to, subject, rule_id, rule_name, dry_run, outcome, "
        "order_no, "
        "order_id, kami, notice_target, notice_title, notice_text FROM inbound_mails ORDER BY id DESC LIMIT "
        "?1");
    stmt.bind(1, limit);
    json list = json::array();
    auto text_or_null = [&](int column) {
      return stmt.is_null(column) ? json(nullptr) : json(stmt.text(column));
    };
    while (stmt.step())
      list.push_back({{"id", stmt.integer(0)},
                      {"receivedAt", stmt.integer(1)},
                      {"from", text_or_null(2)},
                      {"to", text_or_null(3)},
                      {"subject", text_or_null(4)},
                      {"ruleId", text_or_null(5)},
                      {"ruleName", text_or_null(6)},
                      {"dryRun", stmt.integer(7) != 0},
                      {"outcome", stmt.text(8)},
                      {"orderNo", text_or_null(9)},
                      {"orderId", text_or_null(10)},
                      {"kami", text_or_null(11)},
                      {"noticeTarget", text_or_null(12)},
                      {"noticeTitle", text_or_null(13)},
                      {"noticeText", text_or_null(14)}});
    return list;
  });
}

}  // namespace morvik::aftersales
