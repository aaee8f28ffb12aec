// The service's post office. Every mail is written to the outbox first -
// inside the caller's transaction when it has one, so a mail exists exactly
// when the change it reports was committed - and, when a relay transport is
// configured (SMTP), carried out from a background thread that retries
// failures. Without a relay the outbox is the only destination (sandbox).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "mail/mail_transport.hpp"
#include "store/database.hpp"

namespace morvik::mail {

class Mailer : public MailTransport {
 public:
  // `keep_secrets`: the text of a mail with a login code stays in the outbox
  // (the sandbox shows it) unless a relay sent it; otherwise it is never kept.
  Mailer(store::Database& db, std::unique_ptr<MailTransport> relay = nullptr, bool keep_secrets = true);
  ~Mailer() override;
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  // In a transaction of its own. Never throws for a relay failure: the
  // relay retries, the outbox keeps the mail.
  void send(const store::Mail& mail) override;
  // Inside the caller's write transaction (Database::write).
  void queue(store::Connection& transaction, const store::Mail& mail);

  // Relays whatever is pending now, on the calling thread; false when the
  // relay failed and the rest waits for a later round.
  bool relay_pending();

  static constexpr int kMaxRelayAttempts = 5;
  // Mails older than this leave the outbox (pending ones stay).
  static constexpr std::int64_t kKeepMs = 30LL * 24 * 3600 * 1000;

 private:
  enum class RelayStep { done, nothing_left, failed };
  void run();
  RelayStep relay_one();

  store::Database& db_;
  std::unique_ptr<MailTransport> relay_;
  bool keep_secrets_;
  std::mutex relaying_;  // one relay round at a time, so no mail goes out twice
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool work_ = false;
  std::thread thread_;
};

}  // namespace morvik::mail
