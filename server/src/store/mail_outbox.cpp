#include "store/mail_outbox.hpp"

namespace morvik::store {

void MailOutbox::add(const Mail& mail) {
  db_.write([&](Connection& c) {
    c.prepare("INSERT INTO mail_outbox (recipient, subject, body, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, mail.to)
        .bind(2, mail.subject)
        .bind(3, mail.text)
        .bind(4, mail.created_at)
        .run();
  });
}

std::vector<Mail> MailOutbox::sent_to(const std::string& address, int limit) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT recipient, subject, body, created_at FROM mail_outbox WHERE recipient = ?1 "
        "ORDER BY created_at DESC, id DESC LIMIT ?2");
    stmt.bind(1, address).bind(2, limit);
    std::vector<Mail> mails;
    while (stmt.step()) mails.push_back(Mail{stmt.text(0), stmt.text(1), stmt.text(2), stmt.integer(3)});
    return mails;
  });
}

}  // namespace morvik::store
