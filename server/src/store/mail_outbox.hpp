// Mails the service has sent, kept so the sandbox can show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
  std::int64_t created_at = 0;
  // It carries a login secret: its text is blanked once sent.
  bool secret = false;
};

class MailOutbox {
 public:
  explicit MailOutbox(Database& db) : db_(db) {}

  void add(const Mail& mail);
  // Newest first; the address is compared without regard to case.
  std::vector<Mail> sent_to(const std::string& address, int limit = 100) const;

 private:
  Database& db_;
};

}  // namespace morvik::store
