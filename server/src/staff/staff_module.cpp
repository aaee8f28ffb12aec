/*
 * Builds the staff sign-in stack once the database and mail transport exist: a StaffService, and
 * in sandbox mode the code-only members plus a Lark counterpart. On top of these sits a LarkSignIn
 * that looks up its settings on each call. set_bound_address must run before Lark sign-in can
 * return a browser to this server, and add_endpoints registers the shared endpoints and the
 * counterpart's routes.
 */
#include "staff/staff_module.hpp"

#include "sandbox/lark/lark_counterpart.hpp"
#include "staff/staff_endpoints.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::staff {

StaffModule::StaffModule(store::Database& db, mail::MailTransport& mail, StaffSetup setup)
    : db_(db), sandbox_(setup.sandbox), service_(std::make_unique<StaffService>(db, mail)) {
  service_->set_idle_ms(setup.idle_ms);
  if (sandbox_) {
    for (const std::string& email : setup.code_members) service_->ensure_code_member(email);
    // The counterpart asks for the member list on each call, so members added later are seen too.
    counterpart_ = std::make_unique<sandbox::lark::LarkCounterpart>(db, [this] {
      std::vector<std::string> emails;
      for (const auto& member : service_->list()) emails.push_back(member.email);
      return emails;
    });
  }
  // A configured app wins; the sandbox falls back to its counterpart.
  lark_ = std::make_unique<LarkSignIn>(
      db, *service_, lark_client_, [this](const std::string& own_address) -> std::optional<LarkSettings> {
        auto configured = configured_lark(store::SettingsStore(db_), store::SecretStore(db_));
        // With neither a configured app nor a counterpart this returns the empty optional.
        if (configured || !counterpart_) return configured;
        return LarkSettings{counterpart_->app(own_address), {}, {}};
      });
}

StaffModule::~StaffModule() = default;

void StaffModule::set_bound_address(std::string_view address) {
  // A wildcard listener is reached at home through loopback.
  std::string host_port(address);
  if (host_port.starts_with("0.0.0.0:")) host_port.replace(0, 7, "127.0.0.1");
  if (host_port.starts_with("[::]:")) host_port.replace(0, 4, "[::1]");
  lark_->set_own_address("http://" + host_port);
}

void StaffModule::add_endpoints(http::Router& router) {
  add_staff_endpoints(router, *service_, *lark_);
  if (counterpart_) counterpart_->add_routes(router);
}

}  // namespace morvik::staff
