// How the service sends mail. Every sent mail is also kept in the outbox,
// which the sandbox shows; a real transport (SMTP) sends it on as well.
#pragma once

#include "store/mail_outbox.hpp"

namespace morvik::mail {

class MailTransport {
 public:
  virtual ~MailTransport() = default;
  // Throws when the mail could not be handed on; the caller tells the customer.
  virtual void send(const store::Mail& mail) = 0;
};

// The sandbox transport: the outbox is the only destination.
class OutboxTransport : public MailTransport {
 public:
  explicit OutboxTransport(store::MailOutbox& outbox) : outbox_(outbox) {}
  void send(const store::Mail& mail) override { outbox_.add(mail); }

 private:
  store::MailOutbox& outbox_;
};

}  // namespace morvik::mail
