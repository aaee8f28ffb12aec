// Mail over SMTP with libcurl. "smtps://" uses TLS from the start; "smtp://"
// must upgrade with STARTTLS, except to a relay on this machine (loopback),
// so a password never crosses the network in the clear.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "mail/mail_transport.hpp"

namespace morvik::mail {

class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SmtpSettings {
  std::string url;       // "smtps://mail.example.com:465", "smtp://127.0.0.1:2525"
  std::string user;      // empty: no login
  std::string password;  // from the environment; never logged
  std::string from;      // the sender's address
};

class SmtpTransport : public MailTransport {
 public:
  // Throws std::invalid_argument for an address that is not smtp/smtps or a
  // sender that is not a plain address.
  explicit SmtpTransport(SmtpSettings settings);
  ~SmtpTransport() override;

  // Throws MailError with the server's reason when the mail was not accepted.
  void send(const store::Mail& mail) override;

  // The message as it goes on the wire: headers, a blank line and the body,
  // lines ending in CR LF. Subject and body are UTF-8, encoded for 7-bit
  // transport.
  static std::string format_message(const std::string& from, const store::Mail& mail,
                                    const std::string& message_id);

 private:
  SmtpSettings settings_;
  bool require_tls_ = true;
};

// A plain address that can go into a header or an SMTP command as it is: no
// spaces, angle brackets, commas or line breaks.
bool is_plain_address(const std::string& address);

}  // namespace morvik::mail
