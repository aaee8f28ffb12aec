// The support chat's storage: sessions, their messages, the frequently asked
// questions, e-mail codes for proving who a customer is, and attached images.
//
// A session id is the customer's only key to a conversation, so every read and
// write for a customer names the session; only staff list across sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

namespace chat_status {
inline constexpr std::string_view ai = "ai";
inline constexpr std::string_view waiting_human = "waiting_human";
inline constexpr std::string_view human = "human";
inline constexpr std::string_view closed = "closed";
}  // namespace chat_status

struct ChatSessionRecord {
  std::string id;
  // The address the customer speaks for: claimed, or proven by the account's
  // session token (email_proven).
  std::optional<std::string> email;
  bool email_proven = false;
  // The address the customer proved with a mailed code; it counts only while it
  // is still the session's email.
  std::optional<std::string> verified_email;
  // An order number the customer gave that was placed with the session's email:
  // proof for that one order (anyone holding a number can look it up).
  std::optional<std::string> verified_order_id;
  std::int64_t failed_verifications = 0;
  std::string locale = "zh";  // "zh" or "en"
  std::optional<std::string> page_path;
  std::string status = "ai";
  std::optional<std::string> handoff_reason;
  std::optional<std::int64_t> agent_read_until_id;
  std::int64_t created_at = 0;
  std::int64_t last_active_at = 0;

  // The customer has shown that the session's e-mail is theirs (account login
  // or mailed code).
  bool email_confirmed() const;
};

struct ChatMessageRecord {
  std::int64_t id = 0;
  std::string session_id;
  std::string role;  // "user", "assistant", "agent", "system"
  std::string content;
  std::optional<std::string> image_url;
  std::optional<std::string> agent_name;
  std::int64_t created_at = 0;
};

// One question in both languages; English may be missing (Chinese stands in).
struct SupportFaqRecord {
  std::int64_t id = 0;
  std::optional<std::string> category;
  std::string question_zh, answer_zh;
  std::optional<std::string> question_en, answer_en;
  // Extra words the assistant's retrieval matches on, both languages.
  std::string keywords;
  std::int64_t sort_order = 0;
  bool enabled = true;
};

struct ChatImageRecord {
  std::string name;
  std::string content_type;
  // Kept in the database only by older versions; otherwise the picture is
  // the file of its name and this is empty.
  std::optional<std::string> inline_bytes;
  std::int64_t size = 0;
  std::string client;  // the sender's address
};

// What a session and a client address have uploaded, counted in one transaction.
struct ImageUsage {
  std::int64_t session_count = 0, session_bytes = 0;
  std::int64_t session_hour_count = 0;
  std::int64_t client_hour_count = 0, client_hour_bytes = 0;
};

enum class CodeCheck { match, mismatch, no_code };

class SupportStore {
 public:
  explicit SupportStore(Database& db) : db_(db) {}

  // ------------------------------------------------------------ sessions --
  void create_session(const ChatSessionRecord& session);
  std::optional<ChatSessionRecord> session(std::string_view id) const;
  // For staff: the sessions in `status` (all when none), most recently active first.
  std::vector<ChatSessionRecord> sessions(const std::optional<std::string>& status, int limit) const;
  // Locale and, when given, the page; marks the session active.
  void touch_session(std::string_view id, std::string_view locale,
                     const std::optional<std::string>& page_path, std::int64_t now);
  void set_email(std::string_view id, const std::optional<std::string>& email, bool proven);
  void set_verified_order(std::string_view id, std::string_view order_id);
  // One more failed proof; the new count.
  std::int64_t count_failed_verification(std::string_view id);
  void set_agent_read_until(std::string_view id, std::int64_t message_id);

  // ------------------------------------------------------------ messages --
  // Appends a message and, when given, moves the session to `new_status`, in
  // one transaction; the message id.
  std::int64_t append_message(const ChatMessageRecord& message,
                              std::optional<std::string_view> new_status = std::nullopt,
                              std::optional<std::string_view> handoff_reason = std::nullopt);
  void set_status(std::string_view id, std::string_view status);
  // Oldest first, ids above since_id.
  std::vector<ChatMessageRecord> messages(std::string_view session_id, std::int64_t since_id = 0) const;
  // The newest `limit` messages, oldest first.
  std::vector<ChatMessageRecord> latest_messages(std::string_view session_id, int limit) const;

  // ------------------------------------------------------ e-mail codes ----
  // Replaces the session's code.
  void put_email_code(std::string_view session_id, std::string_view email, std::string_view code_hash,
                      std::int64_t now, std::int64_t expires_at);
  void drop_email_code(std::string_view session_id);
  // Codes created for the address since `since`, over all sessions.
  std::int64_t codes_created_since(std::string_view email, std::int64_t since) const;
  // Creation time of the session's live code for this address, if any.
  std::optional<std::int64_t> live_code_created_at(std::string_view session_id, std::string_view email,
                                                   std::int64_t now) const;
  // In one transaction: a match consumes the code and marks `email` verified
  // for the session; a mismatch counts an attempt and drops the code once
  // max_attempts have failed; an expired code is dropped.
  CodeCheck use_email_code(std::string_view session_id, std::string_view email, std::string_view code_hash,
                           std::int64_t now, int max_attempts);

  // --------------------------------------------------------------- FAQs ----
  std::vector<SupportFaqRecord> enabled_faqs() const;  // by sort order
  std::vector<SupportFaqRecord> all_faqs() const;      // by sort order, disabled ones too
  std::int64_t add_faq(const SupportFaqRecord& faq);
  // False when there is no FAQ with the record's id.
  bool update_faq(const SupportFaqRecord& faq);
  bool remove_faq(std::int64_t id);
  bool has_faqs() const;
  struct FaqImport {
    int created = 0, updated = 0, removed = 0;
  };
  // In one transaction: each FAQ is matched by its Chinese question; a match
  // takes the given texts (its id, order and switch stay), others are added;
  // further rows with the same question are removed.
  FaqImport import_faqs(const std::vector<SupportFaqRecord>& faqs);

  // ------------------------------------------------------------- images ----
  // In one transaction: `admit` sees the usage so far (the last hour before
  // `now`) and throws to refuse; otherwise the row is added.
  void add_image(std::string_view session_id, const ChatImageRecord& image, std::int64_t now,
                 const std::function<void(const ImageUsage&)>& admit);
  std::optional<ChatImageRecord> image(std::string_view name) const;
  // Whether the image was uploaded into this session.
  bool image_belongs_to(std::string_view name, std::string_view session_id) const;
  // Deletes the rows of the images of sessions closed (status and last
  // activity or message) before `closed_before`; their names.
  std::vector<std::string> remove_images_of_closed(std::int64_t closed_before);
  // Up to `limit` images still kept inside the database.
  std::vector<ChatImageRecord> inline_images(int limit) const;
  // The image's bytes now live in its file.
  void drop_inline_bytes(std::string_view name);
  std::int64_t image_count(std::string_view session_id) const;
  // A picture staff uploaded, not yet part of any session.
  void add_staff_image(const ChatImageRecord& image, std::int64_t now);
  // Whether staff may send the image into this session: uploaded by staff
  // or by the session's customer.
  bool image_usable_by_staff(std::string_view name, std::string_view session_id) const;

 private:
  Database& db_;
};

}  // namespace morvik::store
