// The console's sign-in endpoints, each registered with who may call it.
//
//   POST /api/admin/login        public  {username|email, password} or {email, code} -> {token, email}
//   POST /api/admin/send-code    public  {email, locale?} -> {ok}
//   POST /api/admin/logout       public  bearer token revoked (always {ok}, so signing out never fails)
//   GET  /api/admin/me           staff   -> {id, email}
//   GET  /api/auth/lark/login    public  ?callbackUrl= -> 302 to Lark's authorisation page
//   GET  /api/admin/lark-handoff public  Lark's redirect (?code=&state= or ?error=) -> a small page
//   POST /api/admin/lark-token   public  {state} -> {token, email} once, {pending: true} until then
#pragma once

#include <string_view>

#include "http/router.hpp"
#include "staff/lark_sign_in.hpp"
#include "staff/staff_service.hpp"

namespace morvik::staff {

// What a staff-only call answers (401) without a token, and with one that is
// unknown, revoked or idle for too long.
inline constexpr std::string_view kNotSignedIn = "请先登录";
inline constexpr std::string_view kSessionExpired = "登录已过期，请重新登录";

void add_staff_endpoints(http::Router& router, StaffService& staff, LarkSignIn& lark);

}  // namespace morvik::staff
