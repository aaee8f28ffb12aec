/*
 * Stores the support chat in SQL tables through the Database read and write callbacks: sessions,
 * their messages, one e-mail code per session, FAQs and uploaded images. Each method prepares
 * statements on the Connection it is handed, binds numbered parameters and turns rows into the
 * record structs; read_session and read_message read columns by position, so every SELECT that
 * feeds them must list its columns in their order. Methods with several steps, such as
 * append_message, use_email_code, import_faqs and add_image, do every read and write inside a
 * single write callback. Per-session state such as status, the proven address and the agent's read
 * marker lives only in the support_sessions row.
 */
#include "store/support_store.hpp"

#include <strings.h>

namespace morvik::store {

namespace {

bool same_address(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && a->size() == b->size() && strncasecmp(a->data(), b->data(), a->size()) == 0;
}

// Maps one row of the 13-column session SELECT by position. A NULL in column 10 leaves
// agent_read_until_id empty rather than setting it to 0.
ChatSessionRecord read_session(const Statement& s) {
  ChatSessionRecord r;
  r.id = s.text(0);
  r.email = s.optional_text(1);
  r.email_proven = s.integer(2) != 0;
  r.verified_email = s.optional_text(3);
  r.verified_order_id = s.optional_text(4);
  r.failed_verifications = s.integer(5);
  r.locale = s.text(6);
  r.page_path = s.optional_text(7);
  r.status = s.text(8);
  r.handoff_reason = s.optional_text(9);
  if (!s.is_null(10)) r.agent_read_until_id = s.integer(10);
  r.created_at = s.integer(11);
  r.last_active_at = s.integer(12);
  return r;
}

// Maps one row of the 7-column message SELECT by position; messages() and latest_messages() must
// keep this column order.
ChatMessageRecord read_message(const Statement& s) {
  ChatMessageRecord m;
  m.id = s.integer(0);
  m.session_id = s.text(1);
  m.role = s.text(2);
  m.content = s.text(3);
  m.image_url = s.optional_text(4);
  m.agent_name = s.optional_text(5);
  m.created_at = s.integer(6);
  return m;
}

}  // namespace

// No email means not confirmed. Otherwise either the account proved it, or the mailed-code address
// still matches it. set_email does not clear verified_email, so switching to another address drops
// confirmation, and switching back restores it.
bool ChatSessionRecord::email_confirmed() const {
  return email && (email_proven || same_address(email, verified_email));
}

// ---------------------------------------------------------------- sessions --

void SupportStore::create_session(const ChatSessionRecord& r) {
  // ?7 is bound once and fills both created_at and last_active_at, so a new session starts out
  // just active. Columns not listed (verified_email, verified_order_id, failed_verifications,
  // handoff_reason, agent_read_until_id) take the table defaults, and the record's values for them
  // are ignored.
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO support_sessions (id, email, email_proven, locale, page_path, status, created_at, "
         "last_active_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)")
        .bind(1, r.id)
        .bind(2, r.email)
        .bind(3, r.email_proven ? 1 : 0)
        .bind(4, r.locale)
        .bind(5, r.page_path)
        .bind(6, r.status)
        .bind(7, r.created_at)
        .run();
  });
}

std::optional<ChatSessionRecord> SupportStore::session(std::string_view id) const {
  return db_.read([&](Connection& c) -> std::optional<ChatSessionRecord> {
    auto stmt = c.prepare(
        "SELECT id, email, email_proven, verified_email, verified_order_id, failed_verifications, locale, "
        "page_path, status, handoff_reason, agent_read_until_id, created_at, last_active_at "
        "FROM support_sessions WHERE id = ?1");
    stmt.bind(1, id);
    // An unknown id gives nullopt rather than an error.
    if (!stmt.step()) return std::nullopt;
    return read_session(stmt);
  });
}

// "?1 IS NULL OR status = ?1" lets one statement serve both cases: binding nullopt makes the first
// test true for every row. The id tiebreak keeps the order stable when two sessions share
// last_active_at.
std::vector<ChatSessionRecord> SupportStore::sessions(const std::optional<std::string>& status,
                                                      int limit) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, email, email_proven, verified_email, verified_order_id, failed_verifications, locale, "
        "page_path, status, handoff_reason, agent_read_until_id, created_at, last_active_at "
        "FROM support_sessions WHERE ?1 IS NULL OR status = ?1 ORDER BY last_active_at DESC, id LIMIT ?2");
    stmt.bind(1, status).bind(2, limit);
    std::vector<ChatSessionRecord> list;
    while (stmt.step()) list.push_back(read_session(stmt));
    return list;
  });
}

void SupportStore::touch_session(std::string_view id, std::string_view locale,
                                 const std::optional<std::string>& page_path, std::int64_t now) {
  db_.write([&](Connection& c) {
    // coalesce keeps the stored page when page_path is nullopt. locale and last_active_at are
    // overwritten on every call.
    c.prepare(
         "UPDATE support_sessions SET locale = ?2, page_path = coalesce(?3, page_path), last_active_at = ?4 "
         "WHERE id = ?1")
        .bind(1, id)
        .bind(2, locale)
        .bind(3, page_path)
        .bind(4, now)
        .run();
  });
}

// Writes email and email_proven together; nullopt clears the address. verified_email is left
// alone, and email_confirmed compares it against whatever address is set now.
void SupportStore::set_email(std::string_view id, const std::optional<std::string>& email, bool proven) {
  db_.write([&](Connection& c) {
    c.prepare("UPDATE support_sessions SET email = ?2, email_proven = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, email)
        .bind(3, proven ? 1 : 0)
        .run();
  });
}

// Overwrites any earlier order number; the session proves at most one order.
void SupportStore::set_verified_order(std::string_view id, std::string_view order_id) {
  db_.write([&](Connection& c) {
    c.prepare("UPDATE support_sessions SET verified_order_id = ?2 WHERE id = ?1")
        .bind(1, id)
        .bind(2, order_id)
        .run();
  });
}

std::int64_t SupportStore::count_failed_verification(std::string_view id) {
  return db_.write([&](Connection& c) {
    // RETURNING yields the incremented value from the same statement, so no second read is needed.
    // An unknown id updates no row, steps nothing and returns 0.
    auto stmt = c.prepare(
        "UPDATE support_sessions SET failed_verifications = failed_verifications + 1 WHERE id = ?1 "
        "RETURNING failed_verifications");
    stmt.bind(1, id);
    return stmt.step() ? stmt.integer(0) : std::int64_t{0};
  });
}

void SupportStore::set_agent_read_until(std::string_view id, std::int64_t message_id) {
  db_.write([&](Connection& c) {
    // The marker only moves forward: marking 40 after 55 leaves 55. On a NULL marker, coalesce
    // starts from 0, so the first non-negative id given is stored.
    c.prepare(
         "UPDATE support_sessions SET agent_read_until_id = max(coalesce(agent_read_until_id, 0), ?2) WHERE "
         "id = ?1")
        .bind(1, id)
        .bind(2, message_id)
        .run();
  });
}

// ---------------------------------------------------------------- messages --

std::int64_t SupportStore::append_message(const ChatMessageRecord& m,
                                          std::optional<std::string_view> new_status,
                                          std::optional<std::string_view> handoff_reason) {
  // The message insert and the session update share one write callback. last_insert_id is read
  // straight after the INSERT, while it still names this message's row.
  return db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO support_messages (session_id, role, content, image_url, agent_name, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, m.session_id)
        .bind(2, m.role)
        .bind(3, m.content)
        .bind(4, m.image_url)
        .bind(5, m.agent_name)
        .bind(6, m.created_at)
        .run();
    std::int64_t id = c.last_insert_id();
    // The session's last_active_at takes the message's created_at. coalesce keeps status and
    // handoff_reason when their optionals are nullopt, so a plain message does not move the
    // session.
    c.prepare(
         "UPDATE support_sessions SET last_active_at = ?2, status = coalesce(?3, status), "
         "handoff_reason = coalesce(?4, handoff_reason) WHERE id = ?1")
        .bind(1, m.session_id)
        .bind(2, m.created_at)
        .bind(3, new_status)
        .bind(4, handoff_reason)
        .run();
    return id;
  });
}

void SupportStore::set_status(std::string_view id, std::string_view status) {
  db_.write([&](Connection& c) {
    // Unconditional: unlike append_message, this sets the status without checking the current one.
    c.prepare("UPDATE support_sessions SET status = ?2 WHERE id = ?1").bind(1, id).bind(2, status).run();
  });
}

std::vector<ChatMessageRecord> SupportStore::messages(std::string_view session_id,
                                                      std::int64_t since_id) const {
  return db_.read([&](Connection& c) {
    // Serves an incremental feed: a caller passing the last id it saw gets only newer messages,
    // oldest first. The default of 0 returns every message with a positive id.
    auto stmt = c.prepare(
        "SELECT id, session_id, role, content, image_url, agent_name, created_at FROM support_messages "
        "WHERE session_id = ?1 AND id > ?2 ORDER BY id");
    stmt.bind(1, session_id).bind(2, since_id);
    std::vector<ChatMessageRecord> list;
    while (stmt.step()) list.push_back(read_message(stmt));
    return list;
  });
}

std::vector<ChatMessageRecord> SupportStore::latest_messages(std::string_view session_id, int limit) const {
  return db_.read([&](Connection& c) {
    // The inner query takes the newest rows and the outer one puts them back in ascending order.
    // With messages 1 to 10 and limit 3, the result is 8, 9, 10.
    auto stmt = c.prepare(
        "SELECT * FROM (SELECT id, session_id, role, content, image_url, agent_name, created_at "
        "FROM support_messages WHERE session_id = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id");
    stmt.bind(1, session_id).bind(2, limit);
    std::vector<ChatMessageRecord> list;
    while (stmt.step()) list.push_back(read_message(stmt));
    return list;
  });
}

// ------------------------------------------------------------ e-mail codes --

void SupportStore::put_email_code(std::string_view session_id, std::string_view email,
                                  std::string_view code_hash, std::int64_t now, std::int64_t expires_at) {
  db_.write([&](Connection& c) {
    // ON CONFLICT (session_id) keeps one code per session. A new request replaces the address,
    // hash and times and resets attempts to 0, so each request starts a fresh allowance of
    // attempts.
    c.prepare(
         "INSERT INTO support_email_codes (session_id, email, code_hash, attempts, created_at, expires_at) "
         "VALUES (?1, ?2, ?3, 0, ?4, ?5) ON CONFLICT (session_id) DO UPDATE SET email = excluded.email, "
         "code_hash = excluded.code_hash, attempts = 0, created_at = excluded.created_at, "
         "expires_at = excluded.expires_at")
        .bind(1, session_id)
        .bind(2, email)
        .bind(3, code_hash)
        .bind(4, now)
        .bind(5, expires_at)
        .run();
  });
}

void SupportStore::drop_email_code(std::string_view session_id) {
  db_.write([&](Connection& c) {
    // Deleting a session with no code is a no-op.
    c.prepare("DELETE FROM support_email_codes WHERE session_id = ?1").bind(1, session_id).run();
  });
}

std::int64_t SupportStore::codes_created_since(std::string_view email, std::int64_t since) const {
  return db_.read([&](Connection& c) {
    // Counts only rows that still exist. put_email_code overwrites a session's row, and use or
    // drop deletes it, so replaced or consumed codes no longer count toward the address's total.
    auto stmt = c.prepare("SELECT count(*) FROM support_email_codes WHERE email = ?1 AND created_at >= ?2");
    stmt.bind(1, email).bind(2, since);
    // count(*) always returns exactly one row, so the result of step is not checked.
    stmt.step();
    return stmt.integer(0);
  });
}

std::optional<std::int64_t> SupportStore::live_code_created_at(std::string_view session_id,
                                                               std::string_view email,
                                                               std::int64_t now) const {
  return db_.read([&](Connection& c) -> std::optional<std::int64_t> {
    auto stmt = c.prepare(
        "SELECT created_at FROM support_email_codes WHERE session_id = ?1 AND email = ?2 AND expires_at > "
        "?3");
    stmt.bind(1, session_id).bind(2, email).bind(3, now);
    if (!stmt.step()) return std::nullopt;
    return stmt.integer(0);
  });
}

CodeCheck SupportStore::use_email_code(std::string_view session_id, std::string_view email,
                                       std::string_view code_hash, std::int64_t now, int max_attempts) {
  return db_.write([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT code_hash, attempts, expires_at FROM support_email_codes WHERE session_id = ?1 AND email = "
        "?2");
    stmt.bind(1, session_id).bind(2, email);
    // No row for this session and address is no_code. That includes a code the session requested
    // for a different address.
    if (!stmt.step()) return CodeCheck::no_code;
    std::string stored = stmt.text(0);
    std::int64_t attempts = stmt.integer(1);
    std::int64_t expires_at = stmt.integer(2);
    // Deletes by session_id alone; that is the table's conflict key, so it removes exactly the row
    // read above.
    auto drop = [&] {
      c.prepare("DELETE FROM support_email_codes WHERE session_id = ?1").bind(1, session_id).run();
    };
    // Checked before comparing hashes, so an expired or used-up code cannot match even with the
    // right hash. With max_attempts 3, a row at 3 attempts is deleted and reported as no_code.
    if (expires_at <= now || attempts >= max_attempts) {
      drop();
      return CodeCheck::no_code;
    }
    // The code is deleted before the address is marked verified, so a matching code works once.
    if (stored == code_hash) {
      drop();
      c.prepare("UPDATE support_sessions SET verified_email = ?2 WHERE id = ?1")
          .bind(1, session_id)
          .bind(2, email)
          .run();
      return CodeCheck::match;
    }
    // attempts counts earlier failures. With max_attempts 3, the third wrong try (attempts 2)
    // deletes the code instead of storing 3.
    if (attempts + 1 >= max_attempts)
      drop();
    else
      c.prepare("UPDATE support_email_codes SET attempts = attempts + 1 WHERE session_id = ?1")
          .bind(1, session_id)
          .run();
    return CodeCheck::mismatch;
  });
}

// -------------------------------------------------------------------- FAQs --

namespace {
// Two full statements instead of a bound flag; both sort by sort_order and then by id, so FAQs
// with equal sort_order keep the order in which they were created.
std::vector<SupportFaqRecord> read_faqs(Connection& c, bool enabled_only) {
  auto stmt =
      c.prepare(enabled_only ? "SELECT id, category, question_zh, answer_zh, question_en, answer_en, "
                               "keywords, sort_order, enabled "
                               "FROM support_faqs WHERE enabled = 1 ORDER BY sort_order, id"
                             : "SELECT id, category, question_zh, answer_zh, question_en, answer_en, "
                               "keywords, sort_order, enabled FROM support_faqs ORDER BY sort_order, id");
  std::vector<SupportFaqRecord> list;
  while (stmt.step()) {
    SupportFaqRecord f;
    f.id = stmt.integer(0);
    f.category = stmt.optional_text(1);
    f.question_zh = stmt.text(2);
    f.answer_zh = stmt.text(3);
    f.question_en = stmt.optional_text(4);
    f.answer_en = stmt.optional_text(5);
    f.keywords = stmt.text(6);
    f.sort_order = stmt.integer(7);
    f.enabled = stmt.integer(8) != 0;
    list.push_back(std::move(f));
  }
  return list;
}
}  // namespace

std::vector<SupportFaqRecord> SupportStore::enabled_faqs() const {
  return db_.read([&](Connection& c) { return read_faqs(c, true); });
}

std::vector<SupportFaqRecord> SupportStore::all_faqs() const {
  return db_.read([&](Connection& c) { return read_faqs(c, false); });
}

bool SupportStore::update_faq(const SupportFaqRecord& f) {
  return db_.write([&](Connection& c) {
    // keywords is not among the updated columns; only add_faq and import_faqs write it.
    c.prepare(
         "UPDATE support_faqs SET category = ?2, question_zh = ?3, answer_zh = ?4, question_en = ?5, "
         "answer_en = ?6, sort_order = ?7, enabled = ?8 WHERE id = ?1")
        .bind(1, f.id)
        .bind(2, f.category)
        .bind(3, f.question_zh)
        .bind(4, f.answer_zh)
        .bind(5, f.question_en)
        .bind(6, f.answer_en)
        .bind(7, f.sort_order)
        .bind(8, f.enabled ? 1 : 0)
        .run();
    // changes() counts the rows this UPDATE matched, so an id that does not exist returns false.
    return c.changes() > 0;
  });
}

bool SupportStore::remove_faq(std::int64_t id) {
  return db_.write([&](Connection& c) {
    c.prepare("DELETE FROM support_faqs WHERE id = ?1").bind(1, id).run();
    // False when no row had this id.
    return c.changes() > 0;
  });
}

SupportStore::FaqImport SupportStore::import_faqs(const std::vector<SupportFaqRecord>& faqs) {
  return db_.write([&](Connection& c) {
    FaqImport counts;
    std::int64_t next_order = 0;
    {
      // New FAQs go after every existing one, 10 apart. With a current maximum of 30, three new
      // questions get 40, 50 and 60. An empty table starts from 0.
      auto stmt = c.prepare("SELECT coalesce(max(sort_order), 0) FROM support_faqs");
      stmt.step();
      next_order = stmt.integer(0);
    }
    for (const auto& f : faqs) {
      std::vector<std::int64_t> ids;
      // Finds every row sharing the Chinese question, oldest id first. The first row is kept and
      // updated; any later duplicates are deleted below.
      auto same = c.prepare("SELECT id FROM support_faqs WHERE question_zh = ?1 ORDER BY id");
      same.bind(1, f.question_zh);
      while (same.step()) ids.push_back(same.integer(0));
      if (ids.empty()) {
        // New rows are always enabled, and f.enabled and f.sort_order are ignored.
        c.prepare(
             "INSERT INTO support_faqs (category, question_zh, answer_zh, question_en, answer_en, keywords, "
             "sort_order, enabled) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)")
            .bind(1, f.category)
            .bind(2, f.question_zh)
            .bind(3, f.answer_zh)
            .bind(4, f.question_en)
            .bind(5, f.answer_en)
            .bind(6, f.keywords)
            .bind(7, next_order += 10)
            .run();
        ++counts.created;
        continue;
      }
      // The existing row keeps its sort_order and enabled switch; question_zh needs no update
      // because it is the matching key.
      c.prepare(
           "UPDATE support_faqs SET category = ?2, answer_zh = ?3, question_en = ?4, answer_en = ?5, "
           "keywords = ?6 WHERE id = ?1")
          .bind(1, ids.front())
          .bind(2, f.category)
          .bind(3, f.answer_zh)
          .bind(4, f.question_en)
          .bind(5, f.answer_en)
          .bind(6, f.keywords)
          .run();
      ++counts.updated;
      // Deletes the extra rows with the same question, so after an import each imported question
      // exists once.
      for (std::size_t i = 1; i < ids.size(); ++i) {
        c.prepare("DELETE FROM support_faqs WHERE id = ?1").bind(1, ids[i]).run();
        ++counts.removed;
      }
    }
    return counts;
  });
}

std::int64_t SupportStore::add_faq(const SupportFaqRecord& f) {
  return db_.write([&](Connection& c) {
    // Unlike import_faqs, this takes sort_order and enabled from the record as given, and returns
    // the new row's id.
    c.prepare(
         "INSERT INTO support_faqs (category, question_zh, answer_zh, question_en, answer_en, keywords, "
         "sort_order, "
         "enabled) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, f.category)
        .bind(2, f.question_zh)
        .bind(3, f.answer_zh)
        .bind(4, f.question_en)
        .bind(5, f.answer_en)
        .bind(6, f.keywords)
        .bind(7, f.sort_order)
        .bind(8, f.enabled ? 1 : 0)
        .run();
    return c.last_insert_id();
  });
}

bool SupportStore::has_faqs() const {
  // step reports whether any row exists; LIMIT 1 stops at the first.
  return db_.read([&](Connection& c) { return c.prepare("SELECT 1 FROM support_faqs LIMIT 1").step(); });
}

// ------------------------------------------------------------------ images --

void SupportStore::add_image(std::string_view session_id, const ChatImageRecord& image, std::int64_t now,
                             const std::function<void(const ImageUsage&)>& admit) {
  // The usage counts that admit sees and the INSERT happen in the same write callback. If admit
  // throws, the callback is left before the INSERT, so no row is added.
  db_.write([&](Connection& c) {
    ImageUsage usage;
    auto session = c.prepare(
        "SELECT count(*), coalesce(sum(size), 0), coalesce(sum(created_at > ?2), 0) FROM support_images "
        "WHERE session_id = ?1");
    // 3'600'000 ms is one hour, so times are in milliseconds. sum(created_at > ?2) counts the
    // recent rows because each comparison is 0 or 1. coalesce turns the NULL sum of a session with
    // no images into 0.
    session.bind(1, session_id).bind(2, now - 3'600'000);
    session.step();
    usage.session_count = session.integer(0);
    usage.session_bytes = session.integer(1);
    usage.session_hour_count = session.integer(2);
    auto client = c.prepare(
        "SELECT count(*), coalesce(sum(size), 0) FROM support_images WHERE client = ?1 AND created_at > ?2");
    // The client figures span every session, counting only the last hour.
    client.bind(1, image.client).bind(2, now - 3'600'000);
    client.step();
    usage.client_hour_count = client.integer(0);
    usage.client_hour_bytes = client.integer(1);
    admit(usage);
    // The bytes column is left NULL, so new uploads have no inline copy and never appear in
    // inline_images.
    c.prepare(
         "INSERT INTO support_images (name, session_id, content_type, size, client, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, image.name)
        .bind(2, session_id)
        .bind(3, image.content_type)
        .bind(4, image.size)
        .bind(5, image.client)
        .bind(6, now)
        .run();
  });
}

std::optional<ChatImageRecord> SupportStore::image(std::string_view name) const {
  return db_.read([&](Connection& c) -> std::optional<ChatImageRecord> {
    auto stmt =
        c.prepare("SELECT name, content_type, bytes, size, client FROM support_images WHERE name = ?1");
    stmt.bind(1, name);
    if (!stmt.step()) return std::nullopt;
    // Aggregate order is name, content_type, inline_bytes, size, client; bytes are read separately
    // below so that a NULL column stays nullopt.
    ChatImageRecord image{stmt.text(0), stmt.text(1), std::nullopt, stmt.integer(3), stmt.text(4)};
    if (!stmt.is_null(2)) image.inline_bytes = stmt.blob(2);
    return image;
  });
}

bool SupportStore::image_belongs_to(std::string_view name, std::string_view session_id) const {
  return db_.read([&](Connection& c) {
    // Staff images have a NULL session_id, so they never belong to a session here.
    auto stmt = c.prepare("SELECT 1 FROM support_images WHERE name = ?1 AND session_id = ?2");
    stmt.bind(1, name).bind(2, session_id);
    return stmt.step();
  });
}

std::vector<std::string> SupportStore::remove_images_of_closed(std::int64_t closed_before) {
  // A session ends at the later of last_active_at and its newest message's created_at (0 when
  // there are no messages). With closed_before 1000, a session that ended at 999 loses its images
  // and one that ended at 1000 keeps them. Staff images (NULL session_id) are never matched.
  // RETURNING yields the names of the deleted rows.
  return db_.write([&](Connection& c) {
    // The closing notice is the session's last message, so the later of it
    // and the last activity is when the conversation ended.
    auto stmt = c.prepare(
        "DELETE FROM support_images WHERE session_id IN ("
        " SELECT s.id FROM support_sessions s WHERE s.status = 'closed' AND max(s.last_active_at,"
        "  coalesce((SELECT m.created_at FROM support_messages m WHERE m.session_id = s.id"
        "            ORDER BY m.id DESC LIMIT 1), 0)) < ?1) "
        "RETURNING name");
    stmt.bind(1, closed_before);
    std::vector<std::string> names;
    while (stmt.step()) names.push_back(stmt.text(0));
    return names;
  });
}

std::vector<ChatImageRecord> SupportStore::inline_images(int limit) const {
  return db_.read([&](Connection& c) {
    // Oldest first by id, at most limit rows, so repeated calls work through the inline images in
    // batches.
    auto stmt = c.prepare(
        "SELECT name, content_type, bytes, size, client FROM support_images WHERE bytes IS NOT NULL "
        "ORDER BY id LIMIT ?1");
    stmt.bind(1, limit);
    std::vector<ChatImageRecord> images;
    while (stmt.step())
      images.push_back(
          ChatImageRecord{stmt.text(0), stmt.text(1), stmt.blob(2), stmt.integer(3), stmt.text(4)});
    return images;
  });
}

void SupportStore::drop_inline_bytes(std::string_view name) {
  db_.write([&](Connection& c) {
    // Once bytes is NULL the row no longer appears in inline_images.
    c.prepare("UPDATE support_images SET bytes = NULL WHERE name = ?1").bind(1, name).run();
  });
}

void SupportStore::add_staff_image(const ChatImageRecord& image, std::int64_t now) {
  db_.write([&](Connection& c) {
    // session_id is NULL, which image_usable_by_staff accepts for any session.
    c.prepare(
         "INSERT INTO support_images (name, session_id, content_type, size, client, created_at) "
         "VALUES (?1, NULL, ?2, ?3, ?4, ?5)")
        .bind(1, image.name)
        .bind(2, image.content_type)
        .bind(3, image.size)
        .bind(4, image.client)
        .bind(5, now)
        .run();
  });
}

bool SupportStore::image_usable_by_staff(std::string_view name, std::string_view session_id) const {
  return db_.read([&](Connection& c) {
    // A NULL session_id matches every session; otherwise the image must have been uploaded into
    // this one.
    auto stmt =
        c.prepare("SELECT 1 FROM support_images WHERE name = ?1 AND (session_id IS NULL OR session_id = ?2)");
    stmt.bind(1, name).bind(2, session_id);
    return stmt.step();
  });
}

}  // namespace morvik::store
