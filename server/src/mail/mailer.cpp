#include "mail/mailer.hpp"

#include <chrono>

#include "util/log.hpp"

namespace morvik::mail {

namespace {
// A mail queued inside a transaction is visible only after the caller
// commits, so the relay also looks on its own every little while; after a
// failure it waits longer before trying again.
constexpr auto kLookEvery = std::chrono::seconds(2);
constexpr auto kRetryDelay = std::chrono::seconds(30);
}  // namespace

Mailer::Mailer(store::Database& db, std::unique_ptr<MailTransport> relay, bool keep_secrets)
    : db_(db), relay_(std::move(relay)), keep_secrets_(keep_secrets) {
  if (relay_) {
    work_ = true;  // mails left pending by an earlier run
    thread_ = std::thread([this] { run(); });
  }
}

Mailer::~Mailer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Mailer::queue(store::Connection& c, const store::Mail& mail) {
  const std::int64_t now = mail.created_at ? mail.created_at : store::now_ms();
  // Without a relay nobody but the sandbox would ever read a code's text.
  const bool blank = mail.secret && !relay_ && !keep_secrets_;
  c.prepare(
       "INSERT INTO mail_outbox (recipient, subject, body, created_at, relay_state, secret) VALUES (?1, ?2, "
       "?3, ?4, ?5, ?6)")
      .bind(1, mail.to)
      .bind(2, mail.subject)
      .bind(3, blank ? std::string_view("") : std::string_view(mail.text))  // "" keeps a pointer: never NULL
      .bind(4, now)
      .bind(5, relay_ ? std::optional<std::string>("pending") : std::nullopt)
      .bind(6, mail.secret ? 1 : 0)
      .run();
  // A few old mails go with each new one, so the outbox never grows without end.
  c.prepare(
       "DELETE FROM mail_outbox WHERE id IN (SELECT id FROM mail_outbox WHERE created_at < ?1 AND "
       "relay_state IS NOT 'pending' ORDER BY created_at LIMIT 10)")
      .bind(1, now - kKeepMs)
      .run();
  if (relay_) {
    // The row is visible once the caller commits; an early wake-up finds
    // nothing and the next one (or the periodic retry) picks it up.
    {
      std::lock_guard lock(mutex_);
      work_ = true;
    }
    wake_.notify_one();
  }
}

void Mailer::send(const store::Mail& mail) {
  db_.write([&](store::Connection& c) { queue(c, mail); });
}

Mailer::RelayStep Mailer::relay_one() {
  struct Pending {
    std::int64_t id;
    store::Mail mail;
    std::int64_t attempts;
  };
  auto pending = db_.read([](store::Connection& c) -> std::optional<Pending> {
    auto stmt = c.prepare(
        "SELECT id, recipient, subject, body, created_at, relay_attempts FROM mail_outbox "
        "WHERE relay_state = 'pending' ORDER BY id LIMIT 1");
    if (!stmt.step()) return std::nullopt;
    return Pending{
        stmt.integer(0), {stmt.text(1), stmt.text(2), stmt.text(3), stmt.integer(4)}, stmt.integer(5)};
  });
  if (!pending) return RelayStep::nothing_left;
  std::string state = "sent";
  try {
    relay_->send(pending->mail);
  } catch (const std::exception& e) {
    // The reason names the server's answer, never the credentials.
    log::warn("mail.relay_failed", "mail=" + std::to_string(pending->id) + " reason=\"" + e.what() + "\"");
    state = pending->attempts + 1 >= kMaxRelayAttempts ? "failed" : "pending";
  }
  db_.write([&](store::Connection& c) {
    // A code's text is not kept once it went out.
    c.prepare(
         "UPDATE mail_outbox SET relay_state = ?2, relay_attempts = relay_attempts + 1, "
         "body = CASE WHEN secret = 1 AND ?2 = 'sent' THEN '' ELSE body END "
         "WHERE id = ?1 AND relay_state = 'pending'")
        .bind(1, pending->id)
        .bind(2, state)
        .run();
  });
  return state == "pending" ? RelayStep::failed : RelayStep::done;
}

bool Mailer::relay_pending() {
  if (!relay_) return true;
  std::lock_guard lock(relaying_);
  for (;;) {
    switch (relay_one()) {
      case RelayStep::done:
        continue;
      case RelayStep::nothing_left:
        return true;
      // One failure ends the round, so a relay that is down is not hammered.
      case RelayStep::failed:
        return false;
    }
  }
}

void Mailer::run() {
  std::unique_lock lock(mutex_);
  auto wait = kLookEvery;
  for (;;) {
    wake_.wait_for(lock, wait, [this] { return stopping_ || work_; });
    if (stopping_) return;
    work_ = false;
    lock.unlock();
    bool delivered = false;
    try {
      delivered = relay_pending();
    } catch (const std::exception& e) {
      log::error("mail.relay", std::string("reason=\"") + e.what() + "\"");
    }
    wait = delivered ? kLookEvery : kRetryDelay;
    lock.lock();
  }
}

}  // namespace morvik::mail
