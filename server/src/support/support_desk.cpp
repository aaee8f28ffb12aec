/*
 * Runs the customer support chat on top of the chat store. Customers open or resume a chat, send
 * messages, ask for a person, and prove their address either with an order number or with a
 * six-digit code mailed to them. An assistant reply is prepared under a per-chat mark held by the
 * returned Reply; run streams and stores it, and destroying the Reply clears the mark. Staff
 * answer, change the status and close chats. All session state lives in the store; in process only
 * the set of chats being answered is shared.
 */
#include "support/support_desk.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "support/text_match.hpp"

namespace morvik::support {

using shop::Reason;
using shop::Refusal;
using store::ChatMessageRecord;
using store::ChatSessionRecord;
namespace chat_status = store::chat_status;

namespace {

constexpr shop::Wording kNoEmail{"请先告诉我们你下单时填写的邮箱。",
                                 "Please tell us the email address you ordered with first."};
constexpr shop::Wording kTooManyCodes{"验证码发送过于频繁,请稍后再试。",
                                      "Too many codes requested. Please try again later."};
constexpr shop::Wording kCodeMailSubject{"云栈铺客服验证码", "Your 云栈铺 support verification code"};
// The {code} marker is filled with the six digits when the mail is built.
constexpr shop::Wording kCodeMailText{
    "你的客服验证码是:{code}\n\n验证码 10 分钟内有效,只能使用一次。如果不是你本人在联系客服,请忽略这封邮件。",
    "Your support verification code is: {code}\n\nIt is valid for 10 minutes and can be used once. If you "
    "did not "
    "contact our support, please ignore this email."};
constexpr shop::Wording kCodeSendFailed{"验证码发送失败,请稍后重试。",
                                        "Failed to send code, please try again later."};
constexpr shop::Wording kMismatch{"订单号或验证码不正确,请重试",
                                  "Order number or code is incorrect, please try again"};
constexpr shop::Wording kTooManyOrderNumbers{
    "订单号错误次数过多,请改用邮箱验证码验证。",
    "Too many wrong order numbers. Please verify with an email code instead."};
constexpr shop::Wording kVerifiedByOrder{"已通过订单号 {order} 验证身份。",
                                         "Identity verified with order {order}."};
constexpr shop::Wording kVerifiedByCode{"已通过邮箱验证码验证身份。",
                                        "Identity verified with an email code."};
constexpr shop::Wording kHandedOver{
    "已为你转接人工客服,请稍候,客服会尽快回复你。",
    "You're being connected to our support team. An agent will reply shortly."};
constexpr shop::Wording kConversationClosed{
    "本次会话已结束。如有新的问题,随时发送消息即可。",
    "This conversation has ended. Send a message any time if you have another question."};
constexpr shop::Wording kEmptyMessage{"消息不能为空。", "The message is empty."};
constexpr shop::Wording kBadImage{"图片无效,请重新上传。",
                                  "That image is not valid; please upload it again."};
constexpr shop::Wording kWithAgent{"人工客服正在处理这个会话。", "An agent is handling this conversation."};
constexpr shop::Wording kAlreadyAnswering{"正在回复中,请稍候。", "A reply is already on its way."};

// Staff-facing refusals are plain Chinese strings, not chosen by locale.
constexpr const char* kChatClosed = "会话已结束,无法回复";
constexpr const char* kChatAlreadyClosed = "会话已结束";
constexpr const char* kEmptyReply = "回复内容不能为空";
constexpr const char* kBadStaffImage = "图片无效,请重新上传";

// A malformed id and an unknown one get the same refusal.
[[noreturn]] void chat_not_found() {
  throw Refusal(Reason::not_found, "会话不存在");
}

std::string random_hex(std::size_t bytes) {
  // Two hex digits per byte, so random_hex(16) gives the 32-character ids that is_chat_id accepts;
  // a failed draw throws instead of returning weak bytes.
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Six decimal digits, uniformly.
std::string six_digit_code() {
  std::uint32_t value = 0;
  // Rejection sampling: 4,294,000,000 is 4294 × 10^6, so draws below it fall evenly on each
  // remainder mod 10^6, and the top 967,296 values of the 2^32 range are drawn again.
  do {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
      throw std::runtime_error("no random bytes");
  } while (value >= 4'294'000'000u);  // a multiple of 10^6
  std::string code = std::to_string(value % 1'000'000);
  // Leading zeros keep six digits: 42 becomes "000042".
  return std::string(6 - code.size(), '0') + code;
}

// Codes are kept only as a hash bound to their session.
std::string code_hash(std::string_view chat_id, std::string_view code) {
  // The chat id is hashed with the code, so the same six digits give a different hash in another
  // chat and a stored hash only matches in its own chat.
  std::string input = std::string(chat_id) + ":" + std::string(code);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Lowercase hex of the SHA-256 digest: 64 characters.
  if (!EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

bool is_chat_id(std::string_view id) {
  // Exactly 32 lowercase hex characters, the form random_hex(16) makes; uppercase ids are refused
  // before the store is queried.
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// An empty text counts as blank.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<std::string> normalise_email(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::size_t at = text.find('@');
  if (text.size() > 254 || at == 0 || at == std::string_view::npos ||
      text.find('@', at + 1) != std::string_view::npos || text.find('.', at) == std::string_view::npos ||
      text.back() == '.')
    return std::nullopt;
  for (char c : text)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == ',' || c == ';')
      return std::nullopt;
  std::string email(text);
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return email;
}

SupportDesk::SupportDesk(Parts parts)
    : store_(parts.store),
      mail_(parts.mail),
      account_email_(std::move(parts.account_email)),
      orders_(std::move(parts.orders)),
      assistant_(std::move(parts.assistant)),
      clock_(store::now_ms) {}

ChatSessionRecord SupportDesk::require_chat(std::string_view chat_id) const {
  if (!is_chat_id(chat_id)) chat_not_found();
  auto session = store_.session(chat_id);
  if (!session) chat_not_found();
  return *session;
}

// ------------------------------------------------------------------ customer --

ChatView SupportDesk::ensure_chat(const ChatRequest& request) {
  // Who the customer speaks for: the token's account proves its own address;
  // an address without it is only a claim.
  std::optional<std::string> email;
  bool proven = false;
  // Only an address read from a login token is proven, and only when it normalises; the account
  // lookup is optional.
  if (request.login_token && account_email_) {
    if (auto account = account_email_(*request.login_token)) {
      email = normalise_email(*account);
      proven = email.has_value();
    }
  }
  // A typed address is a claim used only without a proven one; an address that does not normalise
  // leaves none.
  if (!proven && request.email) email = normalise_email(*request.email);
  const bool says_who = proven || email.has_value();

  std::optional<ChatSessionRecord> session;
  // A missing, malformed or unknown chat id starts a new chat instead of refusing.
  if (request.chat_id && is_chat_id(*request.chat_id)) session = store_.session(*request.chat_id);
  if (!session) {
    ChatSessionRecord fresh;
    fresh.id = random_hex(16);
    fresh.email = email;
    fresh.email_proven = proven;
    fresh.locale = request.locale;
    fresh.page_path = request.page_path;
    fresh.created_at = fresh.last_active_at = now();
    store_.create_session(fresh);
    // A new chat has no messages yet, so the store is not asked for any.
    return ChatView{fresh, {}};
  }
  store_.touch_session(session->id, request.locale, request.page_path, now());
  // The stored address changes only when this request names someone and differs in address or
  // proof; a request with neither token nor address leaves the stored one alone.
  if (says_who && (email != session->email || proven != session->email_proven))
    store_.set_email(session->id, email, proven);
  return poll(session->id);
}

ChatView SupportDesk::poll(std::string_view chat_id, std::int64_t since_id) const {
  ChatView view{require_chat(chat_id), {}};
  view.messages = store_.messages(view.chat.id, since_id);
  return view;
}

std::string SupportDesk::send_message(std::string_view chat_id, std::string_view content,
                                      const std::optional<std::string>& image_url) {
  ChatSessionRecord session = require_chat(chat_id);
  // An image alone is a valid message; blank text without an image is refused.
  if (is_blank(content) && !image_url)
    throw Refusal(Reason::invalid, kEmptyMessage.in(shop::locale_of(session.locale)));
  if (image_url) {
    std::string_view url = *image_url;
    // The image must be a path under kImagePathPrefix whose remainder the store ties to this very
    // session.
    if (!url.starts_with(kImagePathPrefix) ||
        !store_.image_belongs_to(url.substr(kImagePathPrefix.size()), session.id))
      throw Refusal(Reason::invalid, kBadImage.in(shop::locale_of(session.locale)));
  }
  // A new question reopens an ended conversation with the assistant.
  std::optional<std::string_view> reopen;
  if (session.status == chat_status::closed) reopen = chat_status::ai;
  ChatMessageRecord message;
  message.session_id = session.id;
  message.role = "user";
  message.content = std::string(content);
  message.image_url = image_url;
  message.created_at = now();
  store_.append_message(message, reopen);
  // The caller learns the status after the message: ai when a closed chat was reopened, otherwise
  // unchanged.
  return reopen ? std::string(*reopen) : session.status;
}

void SupportDesk::handoff(std::string_view chat_id, const std::optional<std::string>& reason) {
  ChatSessionRecord session = require_chat(chat_id);
  // A chat already waiting for or with a person is left alone: no second notice and no second
  // callback.
  if (session.status == chat_status::waiting_human || session.status == chat_status::human) return;
  ChatMessageRecord notice;
  notice.session_id = session.id;
  notice.role = "system";
  notice.content = kHandedOver.in(shop::locale_of(session.locale));
  notice.created_at = now();
  // The notice, the move to waiting_human and the reason go to the store in one call.
  store_.append_message(
      notice, chat_status::waiting_human,
      reason ? std::optional<std::string_view>(*reason) : std::optional<std::string_view>());
  // The callback runs only after the handoff is stored.
  if (on_handoff_) on_handoff_(session, reason);
}

std::string SupportDesk::request_email_code(std::string_view chat_id) {
  ChatSessionRecord session = require_chat(chat_id);
  if (!session.email)
    throw Refusal(Reason::precondition_failed, kNoEmail.in(shop::locale_of(session.locale)));
  const std::string& email = *session.email;
  const std::int64_t t = now();
  // A code that went out a moment ago is still on its way: no second mail.
  if (auto sent = store_.live_code_created_at(session.id, email, t); sent && t - *sent < kCodeResendMs)
    return email;
  // The hourly cap counts codes for the address over the past 3,600,000 ms across all chats, not
  // just this one.
  if (store_.codes_created_since(email, t - 3'600'000) >= kCodesPerAddressPerHour)
    throw Refusal(Reason::too_many_requests, kTooManyCodes.in(shop::locale_of(session.locale)));

  std::string code = six_digit_code();
  // Only the hash is stored, before the mail goes out, with an expiry kCodeLifetimeMs ahead.
  store_.put_email_code(session.id, email, code_hash(session.id, code), t, t + kCodeLifetimeMs);
  try {
    mail_.send(store::Mail{email, kCodeMailSubject.in(shop::locale_of(session.locale)),
                           kCodeMailText.in(shop::locale_of(session.locale), {{"code", code}}), t, true});
  } catch (const std::exception&) {
    // A failed mail removes the code just stored, so no live code is left that the customer never
    // received.
    store_.drop_email_code(session.id);
    throw Refusal(Reason::failed, kCodeSendFailed.in(shop::locale_of(session.locale)));
  }
  return email;
}

void SupportDesk::verify_order_number(std::string_view chat_id, std::string_view order_id) {
  ChatSessionRecord session = require_chat(chat_id);
  // Failures are counted per chat; once kOrderNumberAttempts is reached the number is refused
  // unseen, and the customer must use an email code.
  if (session.failed_verifications >= kOrderNumberAttempts)
    throw Refusal(Reason::too_many_requests, kTooManyOrderNumbers.in(shop::locale_of(session.locale)));
  std::optional<CustomerOrder> order;
  // Without an address or an order lookup nothing can match, and the attempt still counts as a
  // failure.
  if (session.email && orders_) order = orders_->placed_with(order_id, *session.email);
  if (!order) {
    store_.count_failed_verification(session.id);
    throw Refusal(Reason::invalid, kMismatch.in(shop::locale_of(session.locale)));
  }
  // Recording the order does not confirm the address: prepare_reply then shows only this order.
  store_.set_verified_order(session.id, order->order_id);
  ChatMessageRecord notice;
  notice.session_id = session.id;
  notice.role = "system";
  notice.content = kVerifiedByOrder.in(shop::locale_of(session.locale), {{"order", order->order_id}});
  notice.created_at = now();
  store_.append_message(notice);
}

void SupportDesk::verify_code(std::string_view chat_id, std::string_view code) {
  ChatSessionRecord session = require_chat(chat_id);
  bool well_formed =
      code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  // A missing address or a code that is not six digits is refused before the store is consulted.
  if (!session.email || !well_formed)
    throw Refusal(Reason::invalid, kMismatch.in(shop::locale_of(session.locale)));
  auto check =
      store_.use_email_code(session.id, *session.email, code_hash(session.id, code), now(), kCodeAttempts);
  // Every result other than a match, whether wrong, expired or out of attempts, gets the same
  // refusal text.
  if (check != store::CodeCheck::match)
    throw Refusal(Reason::invalid, kMismatch.in(shop::locale_of(session.locale)));
  ChatMessageRecord notice;
  notice.session_id = session.id;
  notice.role = "system";
  notice.content = kVerifiedByCode.in(shop::locale_of(session.locale));
  notice.created_at = now();
  store_.append_message(notice);
}

std::vector<FaqEntry> SupportDesk::faqs(std::string_view locale) const {
  std::vector<FaqEntry> list;
  for (const auto& faq : store_.enabled_faqs()) {
    // English is used only when both the question and the answer have non-empty English text;
    // otherwise the Chinese pair is kept, with the same keywords either way.
    bool english = locale == "en" && faq.question_en && !faq.question_en->empty() && faq.answer_en &&
                   !faq.answer_en->empty();
    list.push_back(FaqEntry{faq.id, english ? *faq.question_en : faq.question_zh,
                            english ? *faq.answer_en : faq.answer_zh, faq.keywords});
  }
  return list;
}

// ------------------------------------------------------------------ reply --

std::unique_ptr<SupportDesk::Reply> SupportDesk::prepare_reply(std::string_view chat_id,
                                                               std::string_view locale) {
  ChatSessionRecord session = require_chat(chat_id);
  // Only a chat still with the assistant gets an automatic reply.
  if (session.status != chat_status::ai)
    throw Refusal(Reason::conflict, kWithAgent.in(shop::locale_of(locale)));
  {
    std::lock_guard lock(answering_mutex_);
    // At most one reply per chat at a time: a second insert of the same id fails and is refused as
    // a conflict.
    if (!answering_.insert(session.id).second)
      throw Refusal(Reason::conflict, kAlreadyAnswering.in(shop::locale_of(locale)));
  }
  // The Reply is made right after the mark is set, so its destructor clears the mark on every
  // later path, including an exception thrown below.
  std::unique_ptr<Reply> reply(new Reply(*this, session.id));

  // One line more than the history length: the newest line is the question, the rest become
  // history.
  auto history = store_.latest_messages(session.id, kHistoryLines + 1);
  // Only a customer's message still waits for an answer.
  if (history.empty() || history.back().role != "user" || is_blank(history.back().content)) return reply;

  AssistantRequest request;
  request.locale = std::string(locale);
  request.question = history.back().content;
  history.pop_back();
  for (const auto& line : history) request.history.push_back(TranscriptLine{line.role, line.content});
  request.faqs = faqs(locale);
  if (knowledge_) request.knowledge = knowledge_(request.question, locale);

  // An address typed into the chat becomes the chat's claim when it has none.
  if (!session.email) {
    // An address typed in the question is kept as an unproven claim, and only when the chat has
    // none.
    std::string typed = find_email(request.question);
    if (auto email = normalise_email(typed)) {
      store_.set_email(session.id, email, false);
      session.email = email;
    }
  }
  request.email = session.email;
  request.email_confirmed = session.email_confirmed();
  if (session.email && orders_) {
    // A confirmed address sees up to kOrdersShown recent orders. Otherwise only the order verified
    // by number is shown, and only if it is still placed with the chat's address; this decides
    // whether the assistant asks for verification.
    if (request.email_confirmed) {
      request.orders = orders_->recent(*session.email, kOrdersShown);
    } else if (session.verified_order_id) {
      if (auto order = orders_->placed_with(*session.verified_order_id, *session.email))
        request.orders.push_back(std::move(*order));
    }
  }
  reply->request_ = std::move(request);
  return reply;
}

void SupportDesk::release(const std::string& chat_id) {
  std::lock_guard lock(answering_mutex_);
  answering_.erase(chat_id);
}

// Clears the chat's mark whether or not run was called.
SupportDesk::Reply::~Reply() {
  desk_.release(chat_id_);
}

AssistantOutcome SupportDesk::Reply::run(const std::function<void(std::string_view)>& emit) {
  // A Reply without a request returns an empty outcome and stores nothing.
  if (!request_) return {};
  std::string text;
  // Each piece is forwarded at once and also gathered, so the full text can be stored afterwards.
  AssistantOutcome outcome = desk_.assistant_->answer(*request_, [&](std::string_view piece) {
    text += piece;
    emit(piece);
  });
  // Kept even when the customer has gone: the next poll shows it.
  if (!is_blank(text)) {
    ChatMessageRecord message;
    message.session_id = chat_id_;
    message.role = "assistant";
    message.content = std::move(text);
    message.created_at = desk_.now();
    desk_.store_.append_message(message);
  }
  return outcome;
}

// ------------------------------------------------------------------ staff --

void SupportDesk::agent_message(std::string_view chat_id, std::string_view content,
                                const std::optional<std::string>& agent_name,
                                const std::optional<std::string>& status) {
  ChatSessionRecord session = require_chat(chat_id);
  // Without a status the chat moves to a person.
  std::string next = status.value_or(std::string(chat_status::human));
  auto messages = store_.messages(session.id);
  // Marks everything up to the newest customer message as read by staff.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == "user") {
      store_.set_agent_read_until(session.id, it->id);
      break;
    }
  ChatMessageRecord message;
  message.session_id = session.id;
  message.created_at = now();
  // Blank content adds no agent message, but the status still changes.
  if (!is_blank(content)) {
    message.role = "agent";
    message.content = std::string(content);
    message.agent_name = agent_name;
    store_.append_message(message, next);
  }
  // Closing a chat that is not yet closed adds a system notice together with the new status; any
  // other change only sets the status.
  if (next == chat_status::closed && session.status != chat_status::closed) {
    message.role = "system";
    message.content = kConversationClosed.in(shop::locale_of(session.locale));
    message.agent_name.reset();
    store_.append_message(message, next);
  } else {
    store_.set_status(session.id, next);
  }
}

void SupportDesk::agent_reply(std::string_view chat_id, std::string_view content,
                              const std::optional<std::string>& image_url,
                              const std::optional<std::string>& agent_name) {
  ChatSessionRecord session = require_chat(chat_id);
  // A closed chat is not answered; the staff must wait for the customer to reopen it.
  if (session.status == chat_status::closed) throw Refusal(Reason::conflict, kChatClosed);
  if (is_blank(content) && !image_url) throw Refusal(Reason::invalid, kEmptyReply);
  if (image_url) {
    std::string_view url = *image_url;
    if (!url.starts_with(kImagePathPrefix) ||
        !store_.image_usable_by_staff(url.substr(kImagePathPrefix.size()), session.id))
      throw Refusal(Reason::invalid, kBadStaffImage);
  }
  ChatMessageRecord message;
  message.session_id = session.id;
  message.role = "agent";
  // With an image and blank text the message is stored with empty content.
  message.content = is_blank(content) ? std::string() : std::string(content);
  message.image_url = image_url;
  message.agent_name = agent_name;
  message.created_at = now();
  // An agent reply always moves the chat to a person.
  store_.append_message(message, chat_status::human);
  // Whatever the customer wrote before this answer has been seen.
  auto messages = store_.messages(session.id);
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == "user") {
      store_.set_agent_read_until(session.id, it->id);
      break;
    }
}

void SupportDesk::close_chat(std::string_view chat_id) {
  ChatSessionRecord session = require_chat(chat_id);
  // Closing twice is refused as a conflict.
  if (session.status == chat_status::closed) throw Refusal(Reason::conflict, kChatAlreadyClosed);
  ChatMessageRecord message;
  message.session_id = session.id;
  message.role = "system";
  message.content = kConversationClosed.in(shop::locale_of(session.locale));
  message.created_at = now();
  // The closing notice and the closed status are stored in one call.
  store_.append_message(message, chat_status::closed);
}

}  // namespace morvik::support
