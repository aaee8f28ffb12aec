// Staff sign-in as the service composes it: the staff service (which checks
// admin tokens for the dispatch layer), the Lark sign-in with its client and,
// with --sandbox, the Lark counterpart it talks to by default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.hpp"
#include "mail/mail_transport.hpp"
#include "outside/lark/lark_client.hpp"
#include "staff/lark_sign_in.hpp"
#include "staff/staff_service.hpp"
#include "store/database.hpp"

namespace morvik::sandbox::lark {
class LarkCounterpart;
}

namespace morvik::staff {

struct StaffSetup {
  bool sandbox = false;
  // With --sandbox: members who sign in by mailed code, created when absent.
  std::vector<std::string> code_members;
  std::int64_t idle_ms = StaffService::kDefaultIdleMs;
};

class StaffModule {
 public:
  StaffModule(store::Database& db, mail::MailTransport& mail, StaffSetup setup);
  ~StaffModule();

  StaffService& service() { return *service_; }
  const access::StaffVerifier& verifier() const { return *service_; }

  // The address the server listens on ("127.0.0.1:8787"), once it is known:
  // Lark returns the browser there, and the sandbox counterpart lives there.
  void set_bound_address(std::string_view address);

  // The sign-in endpoints and, with --sandbox, the counterpart's routes.
  void add_endpoints(http::Router& router);

 private:
  store::Database& db_;
  bool sandbox_;
  std::unique_ptr<StaffService> service_;
  outside::lark::LarkClient lark_client_;
  std::unique_ptr<sandbox::lark::LarkCounterpart> counterpart_;
  std::unique_ptr<LarkSignIn> lark_;
};

}  // namespace morvik::staff
