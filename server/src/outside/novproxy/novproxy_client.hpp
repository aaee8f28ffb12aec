// Our client of the NOVPROXY rotating-traffic proxy provider: a captcha, the
// main account's login for a token, the account's traffic and wallet, and the
// traffic sub-users. Replies are {"code": 0, "data": ...}; any other code is
// a failure with "msg".
//
//   GET  /api/v1/captcha                                  -> {captcha_id, image}
//   POST /api/v1/login {username, password, captcha_id, captcha} -> {token}
//   GET  /api/v1/account      (Authorization: Bearer)     -> {traffic_gb, balance, sub_user_count}
//   GET  /api/v1/sub-users?type=dynamic (Authorization)   -> {list: [{username, password, cate, traffic_gb}]}
//
// Codes: 1001 wrong captcha, 1002 wrong user name or password, 401 the token
// is no longer valid.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::outside::novproxy {

enum class Failure { unreachable, wrong_captcha, wrong_password, token_expired, refused, garbage };

// The message is fit to show staff; it never carries a password or token.
class NovproxyError : public std::runtime_error {
 public:
  NovproxyError(Failure failure, const std::string& message)
      : std::runtime_error(message), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

struct Captcha {
  std::string id;
  std::string image;  // a data: URL
};

struct AccountInfo {
  double traffic_gb = 0;
  double balance = 0;
  std::int64_t sub_user_count = 0;
};

struct SubUser {
  std::string username;
  std::string password;
  std::string cate;
  double traffic_gb = 0;  // remaining
};

class NovproxyApi {
 public:
  virtual ~NovproxyApi() = default;
  virtual Captcha captcha() = 0;
  virtual std::string login(const std::string& username, const std::string& password,
                            const std::string& captcha_id, const std::string& captcha) = 0;
  virtual AccountInfo account(const std::string& token) = 0;
  virtual std::vector<SubUser> sub_users(const std::string& token) = 0;
};

struct ClientOptions {
  std::string base;  // no trailing slash
  std::chrono::milliseconds timeout{15000};
  int read_retries = 2;
  std::chrono::milliseconds backoff{300};  // doubled on each retry
};

class NovproxyClient : public NovproxyApi {
 public:
  explicit NovproxyClient(ClientOptions options) : options_(std::move(options)) {}
  Captcha captcha() override;
  std::string login(const std::string& username, const std::string& password, const std::string& captcha_id,
                    const std::string& captcha) override;
  AccountInfo account(const std::string& token) override;
  std::vector<SubUser> sub_users(const std::string& token) override;

 private:
  ClientOptions options_;
};

}  // namespace morvik::outside::novproxy
