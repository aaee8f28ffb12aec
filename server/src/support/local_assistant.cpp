// The assistant that runs in the service itself: it recognises a few intents
// (a person wanted, the buyer's own orders, greetings), otherwise retrieves
// the best-matching frequently asked question, and hands over to a person
// when nothing fits.
#include <algorithm>
#include <thread>

#include "support/assistant.hpp"
#include "support/text_match.hpp"
#include "support/wording.hpp"

namespace morvik::support {

namespace {

// Each text below pairs a Chinese wording with an English one, in that order; every reply the
// assistant composes is picked from a pair by the request's locale, except FAQ answers, which are
// returned as stored.
constexpr Wording kGreeting{
    "你好!我是云栈铺智能助手,可以解答发货、付款、质保、登录等问题,也可以帮你查询订单。请问有什么可以帮你?",
    "Hi! I'm the 云栈铺 assistant. I can help with delivery, payment, warranty and login questions, or look "
    "up "
    "your orders. What can I do for you?"};
constexpr Wording kThanks{"不客气!还有其他问题随时问我。", "You're welcome! Ask me anything else any time."};
constexpr Wording kToHuman{"好的,正在为你转接人工客服,请稍候…",
                           "Sure, I'm connecting you to a human agent. Please hold on…"};
constexpr Wording kCannotAnswer{
    "抱歉,这个问题我暂时无法准确回答。已为你转接人工客服,请稍候。",
    "Sorry, I can't answer that reliably. I'm connecting you to a human agent, please hold on."};
constexpr Wording kNeedEmail{
    "请告诉我你下单时填写的邮箱地址,我来帮你查询订单。",
    "Please tell me the email address you used for your order, and I'll look it up."};
constexpr Wording kNeedVerify{
    "为了保护你的账号安全,查看订单详情、卡密或申请补发前需要先验证身份。请在下方输入任一笔本人订单号,"
    "或改用邮箱验证码。",
    "To keep your account safe, please verify your identity before I show order details or credentials. "
    "Enter "
    "any of your order numbers below, or use an email code instead."};
// The {email} marker is replaced by describe_orders through fill; when the request has no address
// it becomes an empty string.
constexpr Wording kNoOrders{
    "邮箱 {email} 下暂时没有找到订单。如有疑问,可以点击「转人工客服」。",
    "I couldn't find any orders for {email}. If something seems wrong, tap \"Talk to a human\"."};
constexpr Wording kOrdersHeading{"这是邮箱 {email} 最近的订单:", "Here are the latest orders for {email}:"};
constexpr Wording kOneOrderHeading{"这是你验证的订单:", "Here is the order you verified:"};
constexpr Wording kOtherOrdersNeedCode{
    "如需查看该邮箱下的其他订单,请改用邮箱验证码验证。",
    "To see other orders of this email address, please verify with an email code."};
constexpr Wording kOrderLabel{"订单号:", "Order: "};
constexpr Wording kProductLabel{"商品:", "Product: "};
constexpr Wording kStatusLabel{"状态:", "Status: "};
constexpr Wording kCredentialsLabel{"卡密:", "Credentials:"};

// Status names chosen by order_state.
constexpr Wording kAwaitingPayment{"待支付", "Awaiting payment"};
constexpr Wording kTimedOut{"已超时", "Timed out"};
constexpr Wording kRefunded{"已退款", "Refunded"};
constexpr Wording kFailed{"发货失败", "Delivery failed"};
constexpr Wording kCompleted{"已完成", "Completed"};
constexpr Wording kProcessing{"处理中", "Processing"};

// Words that ask for a person.
constexpr std::string_view kHumanPhrases[] = {"人工", "客服", "真人", "转接"};
// These are matched as whole words through contains_word, while the Chinese phrases above are
// matched as plain substrings, because Chinese has no spaces between words.
constexpr std::string_view kHumanWords[] = {"human",    "agent", "person", "representative",
                                            "operator", "staff", "someone"};
// Words about the buyer's own orders and what was delivered. The Japanese and
// Korean words catch what those interfaces send after a verification.
constexpr std::string_view kOrderPhrases[] = {"订单",
                                              "卡密",
                                              "注文",
                                              "주문",
                                              "补发",
                                              "重发",
                                              "没收到",
                                              "未收到",
                                              "收不到",
                                              "发货了吗",
                                              "my order",
                                              "order detail",
                                              "order status",
                                              "credential",
                                              "resend",
                                              "re-send",
                                              "redeliver",
                                              "re-deliver",
                                              "didn't receive",
                                              "did not receive",
                                              "haven't received",
                                              "not received",
                                              "never received",
                                              "order number"};
// A greeting or a thanks counts only when the whole message, stripped by bare, equals one phrase:
// "Hello!" matches "hello", but "hi, where is my order" does not.
constexpr std::string_view kGreetingWords[] = {
    "hi", "hello", "hey", "你好", "您好", "在吗", "在不在", "哈喽", "嗨", "good morning", "good evening"};
constexpr std::string_view kThanksWords[] = {"thanks", "thank you", "thx",     "谢谢",
                                             "感谢",   "多谢",      "好的谢谢"};

std::string fill(std::string text, std::string_view name, std::string_view value) {
  std::string marker = "{" + std::string(name) + "}";
  if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
  return text;
}

// The message with punctuation and spaces removed, lower case.
std::string bare(std::string_view text) {
  std::string out;
  // ASCII that is not a letter or digit is dropped, as are U+3000..U+303F and the full-width block
  // U+FF00..U+FF65 outside U+FF10..U+FF5A. ASCII letters are lowercased and other code points
  // kept. Example: "Thank you." becomes "thankyou", equal to bare("thank you").
  for (std::uint32_t cp : code_points(text)) {
    if (cp < 0x80 && !std::isalnum(static_cast<int>(cp))) continue;
    if (cp >= 0x3000 && cp <= 0x303F) continue;                                     // CJK punctuation
    if (cp >= 0xFF00 && cp <= 0xFF65 && !(cp >= 0xFF10 && cp <= 0xFF5A)) continue;  // full-width punctuation
    append_utf8(out, cp < 0x80 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(cp))) : cp);
  }
  return out;
}

// A request for a person: any Chinese phrase anywhere, any English word as a whole word, or "real
// person".
bool asks_for_person(std::string_view text) {
  for (auto phrase : kHumanPhrases)
    if (text.find(phrase) != std::string_view::npos) return true;
  for (auto word : kHumanWords)
    if (contains_word(text, word)) return true;
  return contains_folded(text, "real person");
}

bool about_own_orders(std::string_view text) {
  for (auto phrase : kOrderPhrases)
    if (contains_folded(text, phrase)) return true;
  // An email address anywhere in the message also counts as being about orders, so a message that
  // only gives an address is answered with the order lookup.
  return !find_email(text).empty();
}

// Only a greeting or only thanks: the whole message is one of the phrases.
bool is_one_of(std::string_view text, const std::string_view* phrases, std::size_t count) {
  // The message is stripped once and compared with each phrase stripped the same way.
  std::string b = bare(text);
  for (std::size_t i = 0; i < count; ++i)
    if (b == bare(phrases[i])) return true;
  return false;
}

bool has_credentials(const BuyerOrder& order) {
  // Credentials that are only whitespace or an empty JSON-style list "[]" count as none once ASCII
  // whitespace is trimmed from both ends, so "  [] " has none.
  std::string_view text = order.credentials;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return !text.empty() && text != "[]";
}

std::string order_state(const BuyerOrder& order, const std::string& locale) {
  // The numeric status is checked before the fulfilment status: 0 shows as awaiting payment and 2
  // as timed out whatever was fulfilled. Any other order is completed only when it carries
  // credentials, otherwise processing.
  if (order.status == 0) return kAwaitingPayment.in(locale);
  if (order.status == 2) return kTimedOut.in(locale);
  if (order.fulfill_status == "refunded") return kRefunded.in(locale);
  if (order.fulfill_status == "failed") return kFailed.in(locale);
  return has_credentials(order) ? kCompleted.in(locale) : kProcessing.in(locale);
}

std::string describe_orders(const AssistantRequest& request) {
  const std::string& locale = request.locale;
  std::string email = request.email.value_or("");
  // No orders gives the not-found text, even for a confirmed address.
  if (request.orders.empty()) return fill(kNoOrders.in(locale), "email", email);
  // A confirmed address lists its recent orders under a heading naming the address. Otherwise the
  // list holds only the order the buyer verified by number, and a closing note says that other
  // orders need an email code.
  std::string text =
      request.email_confirmed ? fill(kOrdersHeading.in(locale), "email", email) : kOneOrderHeading.in(locale);
  for (const BuyerOrder& order : request.orders) {
    // The English title is used only for the "en" locale and only when it is present and not
    // empty.
    std::string title =
        locale == "en" && order.title_en && !order.title_en->empty() ? *order.title_en : order.title;
    text += "\n\n" + kOrderLabel.in(locale) + order.order_id;
    text += "\n" + kProductLabel.in(locale) + title + " × " + std::to_string(order.quantity);
    text += "\n" + kStatusLabel.in(locale) + order_state(order, locale);
    // Credentials are appended as stored, on their own line, after the label.
    if (has_credentials(order)) text += "\n" + kCredentialsLabel.in(locale) + "\n" + order.credentials;
  }
  if (!request.email_confirmed) text += "\n\n" + kOtherOrdersNeedCode.in(locale);
  return text;
}

// How well each question's words cover the buyer's, in list order.
std::vector<int> faq_scores(const Terms& asked, const std::vector<FaqEntry>& faqs) {
  std::vector<int> scores;
  for (const FaqEntry& faq : faqs) {
    // Each asked term scores only its best tier: 3 when among the FAQ's keywords, else 2 in its
    // question, else 1 in its answer. Example: asked {refund, days}, with refund a keyword and
    // days only in the answer, scores 3 + 1 = 4.
    Terms keywords = terms_of(faq.keywords), question = terms_of(faq.question), answer = terms_of(faq.answer);
    int score = 0;
    for (const std::string& term : asked)
      score += keywords.contains(term) ? 3 : question.contains(term) ? 2 : answer.contains(term) ? 1 : 0;
    scores.push_back(score);
  }
  return scores;
}

// The question whose words best cover the buyer's; none when too little matches.
const FaqEntry* best_faq(const AssistantRequest& request) {
  Terms asked = terms_of(request.question);
  // A question with no terms never matches.
  if (asked.empty()) return nullptr;
  std::vector<int> scores = faq_scores(asked, request.faqs);
  const FaqEntry* best = nullptr;
  int best_score = 0;
  // The strict comparison keeps the earliest FAQ on ties, and a list with every score at 0 leaves
  // best empty.
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] > best_score) {
      best_score = scores[i];
      best = &request.faqs[i];
    }
  // At least one strong hit, and a fair share of what was asked.
  bool enough = best_score >= 3 && best_score * 5 >= static_cast<int>(asked.size()) * 3;
  return enough ? best : nullptr;
}

class LocalAssistant : public Assistant {
 public:
  explicit LocalAssistant(std::chrono::milliseconds pace) : pace_(pace) {}

  // The whole reply is composed before any piece is streamed, so the handoff and verify flags set
  // by compose are already final when the pieces go out.
  AssistantOutcome answer(const AssistantRequest& request,
                          const std::function<void(std::string_view)>& emit) override {
    AssistantOutcome outcome;
    std::string text = compose(request, outcome);
    stream(text, emit);
    return outcome;
  }

 private:
  // The order of checks decides the intent: a request for a person wins over everything, so "人工
  // 订单" is handed off. Order questions come before greetings and thanks, and the FAQ lookup comes
  // last, before the fallback handoff.
  std::string compose(const AssistantRequest& request, AssistantOutcome& outcome) const {
    const std::string& q = request.question;
    const std::string& locale = request.locale;
    if (asks_for_person(q)) {
      outcome.handoff = true;
      return kToHuman.in(locale);
    }
    if (about_own_orders(q)) {
      if (!request.email) return kNeedEmail.in(locale);
      // An unconfirmed address with no orders in the request means no order was verified by number
      // either, so the buyer is asked to verify; a confirmed address with no orders reaches
      // describe_orders and gets the not-found text.
      if (!request.email_confirmed && request.orders.empty()) {
        outcome.need_verify = true;
        return kNeedVerify.in(locale);
      }
      return describe_orders(request);
    }
    if (is_one_of(q, std::begin(kGreetingWords), std::size(kGreetingWords))) return kGreeting.in(locale);
    if (is_one_of(q, std::begin(kThanksWords), std::size(kThanksWords))) return kThanks.in(locale);
    if (const FaqEntry* faq = best_faq(request)) return faq->answer;
    outcome.handoff = true;
    return kCannotAnswer.in(locale);
  }

  // Small pieces, as a typist would: English by word, Chinese a few
  // characters at a time.
  void stream(const std::string& text, const std::function<void(std::string_view)>& emit) const {
    std::string piece;
    int wide = 0;
    bool first = true;
    auto flush = [&] {
      if (piece.empty()) return;
      // The pause comes before every piece but the first, and none at all when the pace is zero or
      // negative.
      if (!first && pace_.count() > 0) std::this_thread::sleep_for(pace_);
      first = false;
      emit(piece);
      piece.clear();
      wide = 0;
    };
    for (std::uint32_t cp : code_points(text)) {
      append_utf8(piece, cp);
      // A piece ends after each space or newline, which stays at its end. It also ends after every
      // third non-ASCII code point since the last flush, with ASCII between them not resetting the
      // count. Example: "你好世界 ok" streams "你好世", "界 ", "ok".
      if (cp == ' ' || cp == '\n') {
        flush();
      } else if (cp >= 0x80 && ++wide == 3) {
        flush();
      }
    }
    // Sends whatever is left after the last break, such as a final English word.
    flush();
  }

  std::chrono::milliseconds pace_;
};

}  // namespace

// True when one of compose's fixed intents (a person, own orders, greeting, thanks) matches; the
// FAQ lookup is not run.
bool answered_by_rules(const AssistantRequest& request) {
  const std::string& q = request.question;
  return asks_for_person(q) || about_own_orders(q) ||
         is_one_of(q, std::begin(kGreetingWords), std::size(kGreetingWords)) ||
         is_one_of(q, std::begin(kThanksWords), std::size(kThanksWords));
}

// Unlike best_faq there is no minimum: every FAQ with any positive score is kept, highest first.
// The stable sort keeps list order on ties, and the list is cut to limit, so a limit of 0 or a
// question without terms yields an empty list.
std::vector<FaqEntry> related_faqs(const AssistantRequest& request, std::size_t limit) {
  std::vector<int> scores = faq_scores(terms_of(request.question), request.faqs);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
  if (order.size() > limit) order.resize(limit);
  std::vector<FaqEntry> list;
  for (std::size_t i : order) list.push_back(request.faqs[i]);
  return list;
}

std::shared_ptr<Assistant> make_local_assistant(std::chrono::milliseconds pace) {
  return std::make_shared<LocalAssistant>(pace);
}

}  // namespace morvik::support
