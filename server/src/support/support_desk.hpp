// The support chat as the service runs it: chats and their messages,
// proving who a customer is, images, and the assistant's replies. Procedures
// and endpoints are thin adapters over this class. Refusals are
// shop::Refusal with a message for the customer (in the chat's language
// where known).
//
// A chat's id (128 random bits; the wire's `sessionId`) is the only key to a
// conversation; every operation names its chat and touches nothing else. It
// is no login session: a customer's login token only proves an address.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_transport.hpp"
#include "store/support_store.hpp"
#include "support/assistant.hpp"
#include "support/chat_images.hpp"
#include "support/customer_orders.hpp"

namespace morvik::support {

struct ChatRequest {
  std::optional<std::string> chat_id;  // continue this one when it still exists
  std::optional<std::string> email;    // a claim, unless the token proves it
  std::string locale = "zh";           // "zh" or "en"
  std::optional<std::string> page_path;
  std::optional<std::string> login_token;  // a customer's login
};

struct ChatView {
  store::ChatSessionRecord chat;
  std::vector<store::ChatMessageRecord> messages;
};

class SupportDesk {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch
  // The e-mail of the account a customer's login token belongs to.
  using AccountEmail = std::function<std::optional<std::string>(const std::string& token)>;

  struct Parts {
    store::SupportStore& store;
    mail::MailTransport& mail;
    AccountEmail account_email;
    std::shared_ptr<CustomerOrders> orders;
    std::shared_ptr<Assistant> assistant;
  };

  static constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
  static constexpr std::int64_t kCodeResendMs = 60 * 1000;
  static constexpr int kCodeAttempts = 5;
  static constexpr int kCodesPerAddressPerHour = 5;
  static constexpr int kOrderNumberAttempts = 10;
  static constexpr int kHistoryLines = 20;
  static constexpr int kOrdersShown = 5;

  explicit SupportDesk(Parts parts);

  void set_clock(Clock clock) { clock_ = std::move(clock); }

  // ------------------------------------------------------------- customer ----
  ChatView ensure_chat(const ChatRequest& request);
  ChatView poll(std::string_view chat_id, std::int64_t since_id = 0) const;
  // The chat's status afterwards; a closed conversation reopens with the assistant.
  std::string send_message(std::string_view chat_id, std::string_view content,
                           const std::optional<std::string>& image_url);
  void handoff(std::string_view chat_id, const std::optional<std::string>& reason);
  // Mails a 6-digit code to the chat's address; the address.
  std::string request_email_code(std::string_view chat_id);
  void verify_order_number(std::string_view chat_id, std::string_view order_id);
  void verify_code(std::string_view chat_id, std::string_view code);
  std::vector<FaqEntry> faqs(std::string_view locale) const;

  // Finds knowledge for a question in a locale, best first.
  void use_knowledge(std::function<std::vector<std::string>(std::string_view, std::string_view)> f) {
    knowledge_ = std::move(f);
  }
  // Told of each chat that starts waiting for a human (after it is stored).
  void on_handoff(std::function<void(const store::ChatSessionRecord&, const std::optional<std::string>&)> f) {
    on_handoff_ = std::move(f);
  }

  // An assistant reply, checked and gathered before anything is streamed.
  class Reply {
   public:
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    // Streams the answer through `emit` and stores it in the chat.
    AssistantOutcome run(const std::function<void(std::string_view)>& emit);

   private:
    friend class SupportDesk;
    Reply(SupportDesk& desk, std::string chat_id) : desk_(desk), chat_id_(std::move(chat_id)) {}
    SupportDesk& desk_;
    std::string chat_id_;
    std::optional<AssistantRequest> request_;  // none: nothing waits for an answer
  };
  // Refuses a chat that is not with the assistant or is being answered.
  std::unique_ptr<Reply> prepare_reply(std::string_view chat_id, std::string_view locale);

  // -------------------------------------------------------------- staff ----
  // Most recently active first; `status` one of store::chat_status (all when none).
  std::vector<store::ChatSessionRecord> sessions(const std::optional<std::string>& status, int limit) const {
    return store_.sessions(status, limit);
  }
  // An agent's message (content may be empty to change only the status);
  // marks the customer's messages read. Status defaults to "human".
  void agent_message(std::string_view chat_id, std::string_view content,
                     const std::optional<std::string>& agent_name, const std::optional<std::string>& status);
  // A staff member's answer: text, a picture or both, into a chat that is not
  // closed; the chat is then with a human. `agent_name` none: the storefront's
  // default name.
  void agent_reply(std::string_view chat_id, std::string_view content,
                   const std::optional<std::string>& image_url, const std::optional<std::string>& agent_name);
  // Ends the conversation; the customer sees a closing line.
  void close_chat(std::string_view chat_id);
  // A picture staff are about to send; its address.

 private:
  store::ChatSessionRecord require_chat(std::string_view chat_id) const;
  std::int64_t now() const { return clock_(); }
  void release(const std::string& chat_id);

  store::SupportStore& store_;
  mail::MailTransport& mail_;
  AccountEmail account_email_;
  std::shared_ptr<CustomerOrders> orders_;
  std::shared_ptr<Assistant> assistant_;
  Clock clock_;
  std::function<void(const store::ChatSessionRecord&, const std::optional<std::string>&)> on_handoff_;
  std::function<std::vector<std::string>(std::string_view, std::string_view)> knowledge_;
  std::mutex answering_mutex_;
  std::set<std::string, std::less<>> answering_;
};

// Trimmed and lower case when it looks like an address; none otherwise.
std::optional<std::string> normalise_email(std::string_view text);

}  // namespace morvik::support
