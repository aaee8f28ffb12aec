// Staff sign-in: the real service process over HTTP on a real SQLite file
// (command line, password, mailed code, Lark through the sandbox
// counterpart, bad input), and the staff service in process where time has
// to move (code and state lifetimes, idle tokens, password delays).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "mail/mail_transport.hpp"
#include "service_process.hpp"
#include "staff/lark_sign_in.hpp"
#include "staff/staff_service.hpp"
#include "store/mail_outbox.hpp"
#include "store/schema.hpp"
#include "util/url_codec.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using namespace morvik::testing;

// Password member, added through the staff command in the tests that need one.
constexpr const char* kBoss = "boss@example.com";
constexpr const char* kBossPassword = "  correct horse battery  ";  // blanks are part of it
constexpr const char* kCoder = "coder@example.com";                 // signs in by mailed code
// Error body returned for a token that no longer works: after logout, a password change, an idle
// lapse, or a forged or malformed token.
constexpr const char* kExpired = "登录已过期，请重新登录";

// Header line in the "Name: value" form that the client's header lists take.
std::string bearer(const std::string& token) {
  return "Authorization: Bearer " + token;
}

// Each test gets its own temporary directory whose shop.db is opened by both the staff command and
// the server process. The server starts only when start() is called, so command-line setup can run
// against the file first.
class StaffHttpTest : public ::testing::Test {
 protected:
  std::string db() const { return (dir_.path() / "shop.db").string(); }

  // Runs the binary's "staff" subcommand against this test's file, so the subcommand comes first
  // and --db last. `input` is fed to standard input, where add and password read the password
  // line.
  CommandResult staff(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "staff");
    args.insert(args.end(), {"--db", db()});
    return run_command(dir_, args, input);
  }

  // Port 0 lets the system pick a free port. The base URL comes from wait_until_listening and is
  // empty if the server never listened; in that case the server log is printed. --staff-email
  // makes kCoder a member who signs in by code or Lark, and `extra` is appended after it.
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--listen",  "127.0.0.1:0",   "--db", db(),
                                  "--sandbox", "--staff-email", kCoder};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace(dir_, args);
    base_ = server_->wait_until_listening();
    ASSERT_FALSE(base_.empty()) << server_->log();
  }

  Reply post(const std::string& path, const json& body, std::vector<std::string> headers = {}) {
    return client_.post_json(base_ + path, body, std::move(headers));
  }

  // Whether a token is still live is checked through this call throughout the tests.
  Reply me(const std::string& token) {
    return client_.fetch(base_ + "/api/admin/me", {"GET", "", {bearer(token)}});
  }

  // Gives "" when the reply has no token, so a failed login shows up as a failed EXPECT and the
  // test carries on.
  std::string password_login(const std::string& account, const std::string& password) {
    Reply reply = post("/api/admin/login", {{"username", account}, {"password", password}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("token", "");
  }

  // Takes the first sandbox mail sent to the address and returns its first standalone run of six
  // digits, e.g. "Your code 123456." gives "123456". It returns "" when nothing was mailed, which
  // the stranger check relies on.
  std::string mailed_code(const std::string& to) {
    auto mails = client_.fetch(base_ + "/api/sandbox/mail?to=" + url::encode_component(to)).json();
    if (mails.empty()) return "";
    std::string text = mails[0]["text"];
    std::smatch match;
    return std::regex_search(text, match, std::regex(R"(\b\d{6}\b)")) ? match.str() : "";
  }

  // The browser's part of a Lark sign-in: our login address, the
  // counterpart's approval page and form, and the hand-off page.
  Reply lark_browser(const std::string& console_key, const std::string& form_choice) {
    // The console key rides inside callbackUrl. Our login endpoint must redirect with 302 to the
    // counterpart's authorize address.
    Reply start = client_.fetch(base_ + "/api/auth/lark/login?callbackUrl=" +
                                url::encode_component("/api/admin/lark-handoff?state=" + console_key));
    EXPECT_EQ(start.status, 302) << start.body;
    const std::string authorize = start.header("location");
    Reply page = client_.fetch(authorize);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(kCoder), std::string::npos) << "the page suggests the staff addresses";
    // The authorize query is posted back as the form body with the user's choice appended, the way
    // the approval page's form would submit it.
    const std::string query = authorize.substr(authorize.find('?') + 1);
    Reply approved = client_.fetch(
        authorize.substr(0, authorize.find('?')),
        {"POST", query + "&" + form_choice, {"Content-Type: application/x-www-form-urlencoded"}, {}});
    EXPECT_EQ(approved.status, 302) << approved.body;
    const std::string handoff = approved.header("location");
    // rfind(..., 0) == 0 is a prefix test: the approval must hand off to this server's own
    // hand-off path.
    EXPECT_EQ(handoff.rfind(base_ + "/api/admin/lark-handoff?", 0), 0u) << handoff;
    // The hand-off page's status depends on the case, so it is returned unchecked.
    return client_.fetch(handoff);
  }

  // What the console does while it waits for a sign-in: it asks with its own key.
  Reply lark_token(const std::string& console_key) {
    return post("/api/admin/lark-token", {{"state", console_key}});
  }

  // Counts rows by opening the file read-only with the SQLite C API, apart from the server
  // process. It gives -1 when the step yields no row, as happens when the statement cannot be
  // prepared.
  std::int64_t rows(const char* table) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, ("SELECT COUNT(*) FROM " + std::string(table)).c_str(), -1, &stmt, nullptr);
    std::int64_t count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return count;
  }

  // Members are destroyed in reverse order, so the server process is gone before the temporary
  // directory is removed.
  TempDir dir_;
  // Empty until start(), so command-line tests can run without a server.
  std::optional<ServerProcess> server_;
  std::string base_;
  Client client_;
};

TEST_F(StaffHttpTest, TheCommandLineAddsListsChangesAndRemovesStaff) {
  // The address is padded and capitalised; the "added" line shows it trimmed and lower-cased.
  auto added = staff({"add", " Boss@Example.com "}, std::string(kBossPassword) + "\n");
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added boss@example.com\n");
  EXPECT_EQ(added.err.find("horse"), std::string::npos) << "the password is never echoed";

  // Status 1 means the command was refused, and 2 means it was misused (missing address, unknown
  // subcommand).
  struct Refusal {
    std::vector<std::string> args;
    std::string input;
    int status;
  } refusals[] = {
      {{"add", kBoss}, "another password\n", 1},     // already staff
      {{"add", "short@example.com"}, "short\n", 1},  // password too short
      {{"add", "empty@example.com"}, "", 1},         // nothing on standard input
      {{"add", "not-an-address"}, "long enough\n", 1},
      {{"remove", "nobody@example.com"}, "", 1},
      {{"add"}, "", 2},
      {{"launch", kBoss}, "", 2},
  };
  // Every refusal must also explain itself on standard error.
  for (const auto& refusal : refusals) {
    auto result = staff(refusal.args, refusal.input);
    EXPECT_EQ(result.status, refusal.status) << refusal.args[0] << ": " << result.err;
    EXPECT_FALSE(result.err.empty());
  }
  auto listed = staff({"list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')).substr(0, 26), "boss@example.com\tpassword\t");
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;

  // The service on the same file signs the member in; a new password ends that session.
  start();
  std::string token = password_login(kBoss, kBossPassword);
  EXPECT_EQ(me(token).status, 200);
  // The command line changes the password while the server runs. The earlier token then stops
  // working, because sessions live in the shared file.
  EXPECT_EQ(staff({"password", kBoss}, "a brand new secret\n").status, 0);
  EXPECT_EQ(me(token).json(), json({{"error", kExpired}}));
  EXPECT_EQ(post("/api/admin/login", {{"username", kBoss}, {"password", kBossPassword}}).status, 401);
  token = password_login(kBoss, "a brand new secret");

  // Removal ends every session; the address then fails like any unknown one.
  auto removed = staff({"remove", kBoss});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(me(token).status, 401);
  // A removed member gets the same answer as a wrong password for a known one.
  EXPECT_EQ(post("/api/admin/login", {{"username", kBoss}, {"password", "a brand new secret"}}).json(),
            json({{"error", "账号或密码错误"}}));
  EXPECT_EQ(staff({"list"}).out.find(kBoss), std::string::npos);
  // After start() the service has recorded kCoder in the file, listed with its sign-in kind.
  EXPECT_NE(staff({"list"}).out.find(std::string(kCoder) + "\tcode or Lark"), std::string::npos);
}

TEST_F(StaffHttpTest, PasswordLoginGivesATokenThatLogoutRevokes) {
  ASSERT_EQ(staff({"add", kBoss}, std::string(kBossPassword) + "\n").status, 0);
  start();
  // The account is trimmed and case-blind; the password is taken as typed.
  Reply login = post("/api/admin/login", {{"username", "  BOSS@example.com "}, {"password", kBossPassword}});
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.json()["email"], kBoss);
  std::string token = login.json()["token"];
  // 64 characters; the forged token further down uses the same length.
  EXPECT_EQ(token.size(), 64u);
  // no-store keeps the reply carrying the token out of caches.
  EXPECT_EQ(login.header("cache-control"), "no-store");

  Reply who = me(token);
  EXPECT_EQ(who.status, 200);
  EXPECT_EQ(who.json()["email"], kBoss);

  EXPECT_EQ(post("/api/admin/logout", json::object(), {bearer(token)}).json(), json({{"ok", true}}));
  EXPECT_EQ(me(token).json(), json({{"error", kExpired}}));
  // Signing out again, or without a token, still succeeds.
  EXPECT_EQ(post("/api/admin/logout", json::object(), {bearer(token)}).status, 200);
  EXPECT_EQ(post("/api/admin/logout", json::object()).status, 200);
  // With no Authorization header the message differs from kExpired, which is kept for tokens that
  // were presented.
  EXPECT_EQ(client_.fetch(base_ + "/api/admin/me").json(), json({{"error", "请先登录"}}));
}

TEST_F(StaffHttpTest, AnIdleTokenLapses) {
  ASSERT_EQ(staff({"add", kBoss}, std::string(kBossPassword) + "\n").status, 0);
  start({"--staff-idle-minutes", "0.03"});  // 1.8 s
  std::string token = password_login(kBoss, kBossPassword);
  EXPECT_EQ(me(token).status, 200);
  // 2.5 s is 0.7 s past the 1.8 s idle limit, leaving room for scheduling.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(me(token).json(), json({{"error", kExpired}}));
}

TEST_F(StaffHttpTest, CodeLoginWithTheMailedCode) {
  start();
  // The padded, capitalised address still reaches kCoder's mailbox, so send-code normalises it as
  // the login does.
  Reply sent = post("/api/admin/send-code", {{"email", " Coder@Example.com "}, {"locale", "zh"}});
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.json(), json({{"ok", true}}));
  std::string code = mailed_code(kCoder);
  ASSERT_EQ(code.size(), 6u);

  // Blanks around the code are accepted.
  Reply login = post("/api/admin/login", {{"email", kCoder}, {"code", " " + code + " "}});
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.json()["email"], kCoder);
  EXPECT_EQ(me(login.json()["token"]).json()["email"], kCoder);

  // Single use, and one request a minute per address.
  EXPECT_EQ(post("/api/admin/login", {{"email", kCoder}, {"code", code}}).json(),
            json({{"error", "验证码无效或已过期，请重新获取"}}));
  // A second request within the minute for the same address is refused with 429.
  Reply again = post("/api/admin/send-code", {{"email", kCoder}, {"locale", "zh"}});
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.json(), json({{"error", "请求过于频繁，请 60 秒后再试"}}));

  // A stranger gets the same answers, and no mail.
  Reply stranger = post("/api/admin/send-code", {{"email", "stranger@example.com"}, {"locale", "zh"}});
  EXPECT_EQ(stranger.status, 200);
  // Byte-for-byte the member's reply, so the answer does not show whether an address is staff.
  EXPECT_EQ(stranger.body, sent.body);
  EXPECT_EQ(mailed_code("stranger@example.com"), "");
  EXPECT_EQ(post("/api/admin/login", {{"email", "stranger@example.com"}, {"code", "123456"}}).json(),
            json({{"error", "验证码错误，请重新输入"}}));
  // Only kCoder's login opened a session; the stranger's attempt and the rejected reuse stored
  // none.
  EXPECT_EQ(rows("staff_sessions"), 1);
}

TEST_F(StaffHttpTest, LarkSignInThroughTheSandboxCounterpart) {
  start();
  const std::string key = "3f0c8a52-6a61-4f0e-9d51-7b8d3c2e1a90";
  // Asking before any sign-in was started under the key gives 404.
  EXPECT_EQ(lark_token(key).status, 404) << "nothing is under way yet";

  Reply done = lark_browser(key, "email=" + url::encode_component(kCoder));
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_NE(done.body.find("可以关闭此窗口"), std::string::npos);
  EXPECT_EQ(done.header("content-type"), "text/html; charset=utf-8");

  Reply token = lark_token(key);
  ASSERT_EQ(token.status, 200) << token.body;
  EXPECT_EQ(token.json()["email"], kCoder);
  EXPECT_EQ(me(token.json()["token"]).json()["email"], kCoder);
  // Handed out once.
  EXPECT_EQ(lark_token(key).json(), json({{"error", "飞书登录已失效，请重试"}}));

  // Until the user has answered at Lark, the console hears "pending".
  const std::string waiting = "waiting-key-0000000000000000000000";
  Reply start = client_.fetch(base_ + "/api/auth/lark/login?callbackUrl=" +
                              url::encode_component("/api/admin/lark-handoff?state=" + waiting));
  EXPECT_EQ(start.status, 302);
  // The login was started but the counterpart was never answered, so pickup reports pending rather
  // than an error.
  EXPECT_EQ(lark_token(waiting).json(), json({{"pending", true}}));
}

TEST_F(StaffHttpTest, LarkIdentitiesThatAreNotStaffOrFailAreRefused) {
  start();
  struct Case {
    const char* name;
    // `choice` is the approval form's content, and `page_status` is what the hand-off page must
    // answer. A null `error` means the pickup must succeed.
    const char* mode;  // the counterpart's behaviour
    std::string choice;
    long page_status;
    const char* error;
  } cases[] = {
      {"not staff", "normal", "email=outsider%40example.com", 403, "该飞书账号不是管理员"},
      {"typed staff address", "normal", "typed_email=CODER%40example.com&decision=approve", 200, nullptr},
      {"denied at Lark", "normal", "decision=deny", 403, "已取消飞书授权"},
      {"platform fails", "fail", "email=coder%40example.com", 502, "飞书登录失败，请重试"},
      {"platform answers garbage", "garbage", "email=coder%40example.com", 502, "飞书登录失败，请重试"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counterpart's mode is set before each case, so every case runs against its own
    // behaviour.
    EXPECT_EQ(post("/sandbox/lark/control", {{"mode", c.mode}}).status, 200);
    // ++n gives each case its own key, so no sign-in carries over between cases.
    const std::string key = "case-key-" + std::to_string(++n) + "-000000000000000000";
    Reply page = lark_browser(key, c.choice);
    EXPECT_EQ(page.status, c.page_status) << c.name << ": " << page.body;
    Reply token = lark_token(key);
    if (c.error) {
      EXPECT_EQ(token.status, 403) << c.name;
      EXPECT_EQ(token.json(), json({{"error", c.error}})) << c.name;
    } else {
      EXPECT_EQ(token.status, 200) << c.name << ": " << token.body;
    }
  }
  // The only session is the one from the typed staff address. No lark_sign_ins row is left after
  // pickup, whether the sign-in was refused or not.
  EXPECT_EQ(rows("staff_sessions"), 1);
  EXPECT_EQ(rows("lark_sign_ins"), 0);
}

TEST_F(StaffHttpTest, BadInputGetsAClearErrorAndStoresNothing) {
  ASSERT_EQ(staff({"add", kBoss}, std::string(kBossPassword) + "\n").status, 0);
  start();
  // Same length as a real token, but never issued.
  const std::string forged(64, 'a');
  struct Case {
    const char* name;
    std::string method, path, body;
    std::vector<std::string> headers;
    long status;
    std::string error;  // JSON `error`, or a text the page shows
  } cases[] = {
      {"wrong password",
       "POST",
       "/api/admin/login",
       R"({"username":"boss@example.com","password":"wrong one"})",
       {},
       401,
       "账号或密码错误"},
      {"unknown address",
       "POST",
       "/api/admin/login",
       R"({"username":"who@example.com","password":"wrong one"})",
       {},
       401,
       "账号或密码错误"},
      {"code member's password",
       "POST",
       "/api/admin/login",
       R"({"username":"coder@example.com","password":"x"})",
       {},
       401,
       "账号或密码错误"},
      {"no password",
       "POST",
       "/api/admin/login",
       R"({"username":"boss@example.com"})",
       {},
       400,
       "请输入账号和密码"},
      {"not JSON", "POST", "/api/admin/login", "username=boss", {}, 400, "Request body must be JSON"},
      {"password not text",
       "POST",
       "/api/admin/login",
       R"({"username":"boss@example.com","password":1})",
       {},
       400,
       "请求格式不正确"},
      {"code never asked",
       "POST",
       "/api/admin/login",
       R"({"email":"boss@example.com","code":"123456"})",
       {},
       401,
       "验证码无效或已过期，请重新获取"},
      {"code for a malformed address",
       "POST",
       "/api/admin/login",
       R"({"email":"boss","code":"123456"})",
       {},
       400,
       "邮箱格式不正确"},
      {"send-code without address",
       "POST",
       "/api/admin/send-code",
       R"({"locale":"zh"})",
       {},
       400,
       "请输入管理员邮箱"},
      {"forged token", "GET", "/api/admin/me", "", {bearer(forged)}, 401, kExpired},
      {"malformed token", "GET", "/api/admin/me", "", {"Authorization: Bearer ' OR 1=1 --"}, 401, kExpired},
      {"customer-shaped token", "GET", "/api/admin/me", "", {"Authorization: " + forged}, 401, kExpired},
      {"Lark state never issued",
       "GET",
       "/api/admin/lark-handoff?code=abc&state=" + forged,
       "",
       {},
       400,
       "飞书登录已失效"},
      {"Lark hand-off without state",
       "GET",
       "/api/admin/lark-handoff?code=abc",
       "",
       {},
       400,
       "飞书登录已失效"},
      {"callback elsewhere",
       "GET",
       "/api/auth/lark/login?callbackUrl=" +
           url::encode_component("https://evil.example/?state=0123456789abcdef"),
       "",
       {},
       400,
       "登录链接无效"},
      {"callback without key",
       "GET",
       "/api/auth/lark/login?callbackUrl=" + url::encode_component("/api/admin/lark-handoff?state=short"),
       "",
       {},
       400,
       "登录链接无效"},
      {"Lark token unknown",
       "POST",
       "/api/admin/lark-token",
       R"({"state":"0123456789abcdef0123"})",
       {},
       404,
       "飞书登录已失效，请重试"},
      {"Lark token without key", "POST", "/api/admin/lark-token", "{}", {}, 400, "缺少 state"},
  };
  // The fourth request field is the client address (see the owner request below); {} keeps the
  // default.
  for (const auto& c : cases) {
    Reply reply = client_.fetch(base_ + c.path, {c.method, c.body, c.headers, {}});
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    auto body = reply.json();
    // JSON replies are compared on their error field. The HTML hand-off pages are searched for the
    // text instead.
    if (body.is_object())
      EXPECT_EQ(body.value("error", ""), c.error) << c.name;
    else
      EXPECT_NE(reply.body.find(c.error), std::string::npos) << c.name << ": " << reply.body;
    // No bad request redirects, not even a Lark login start with an unacceptable callback.
    EXPECT_TRUE(reply.header("location").empty()) << c.name;
  }
  // None of the refused requests left a session, a Lark sign-in or a login code behind.
  EXPECT_EQ(rows("staff_sessions"), 0);
  EXPECT_EQ(rows("lark_sign_ins"), 0);
  EXPECT_EQ(rows("staff_login_codes"), 0);
}

TEST_F(StaffHttpTest, FailedPasswordsSlowDownThatClientOnly) {
  ASSERT_EQ(staff({"add", kBoss}, std::string(kBossPassword) + "\n").status, 0);
  start();
  const json wrong = {{"username", kBoss}, {"password", "guess"}};
  // This many wrong passwords pass without delay; the next attempt is slowed.
  for (int i = 0; i < staff::StaffService::kFreePasswordFailures; ++i)
    EXPECT_EQ(post("/api/admin/login", wrong).status, 401);
  // Once slowed, even the right password gets 429 until the wait is over.
  Reply slowed = post("/api/admin/login", {{"username", kBoss}, {"password", kBossPassword}});
  EXPECT_EQ(slowed.status, 429);
  // 2 s after the last failure, so 1 or 2 by the time this arrives.
  std::string wait = slowed.header("retry-after");
  EXPECT_TRUE(wait == "1" || wait == "2") << wait;
  EXPECT_EQ(slowed.json(), json({{"error", "尝试过于频繁，请 " + wait + " 秒后再试"}}));

  // The owner at another address is not held up.
  Reply owner = client_.fetch(base_ + "/api/admin/login",
                              {"POST",
                               json({{"username", kBoss}, {"password", kBossPassword}}).dump(),
                               {"Content-Type: application/json"},
                               "127.0.0.2"});
  EXPECT_EQ(owner.status, 200) << owner.body;
}

// ----------------------------------------------------------- in process --

class StaffClockTest : public ::testing::Test {
 protected:
  // Runs the staff service in process with its clock replaced by now_ (milliseconds), so tests
  // move time by adding to now_ instead of sleeping. Mail goes to an outbox in the same database
  // and is read back by mailed_code.
  StaffClockTest()
      : db_((dir_.path() / "staff.db").string(), store::migrations()), outbox_(db_), mail_(outbox_) {
    // The lambda reads now_ on every call, so later changes to now_ take effect.
    staff_.set_clock([this] { return now_; });
  }

  std::string mailed_code(const std::string& to) {
    auto mails = outbox_.sent_to(to);
    std::smatch match;
    return !mails.empty() && std::regex_search(mails.front().text, match, std::regex(R"(\b\d{6}\b)"))
               ? match.str()
               : "";
  }

  // In milliseconds, the unit of now_.
  static constexpr std::int64_t kMinute = 60 * 1000;
  TempDir dir_;
  store::Database db_;
  store::MailOutbox outbox_;
  mail::OutboxTransport mail_;
  staff::StaffService staff_{db_, mail_};
  std::int64_t now_ = 1'700'000'000'000;
};

TEST_F(StaffClockTest, CodesLastTenMinutesAndFiveTries) {
  using staff::SignIn;
  // Makes kCoder a member who signs in by code, so send_code mails it a code.
  staff_.ensure_code_member(kCoder);
  staff_.send_code(kCoder, "en", "10.0.0.1");
  std::string code = mailed_code(kCoder);
  ASSERT_EQ(code.size(), 6u);
  // Exactly one lifetime later the code is already invalid, so the lifetime's end is exclusive.
  now_ += staff::StaffService::kCodeLifetimeMs;
  EXPECT_EQ(staff_.login_with_code(kCoder, code).outcome, SignIn::invalid);

  // One minute on, so the per-address limit lets the second request through.
  now_ += kMinute;
  staff_.send_code(kCoder, "en", "10.0.0.1");
  code = mailed_code(kCoder);
  // Any six digits other than the real code.
  const std::string wrong = code == "000000" ? "000001" : "000000";
  // Every wrong try but the last answers `wrong`. The last one spends the code, so the same guess
  // and then even the right code answer `invalid`; with five attempts, tries 1–4 are wrong and the
  // fifth is invalid.
  for (int attempt = 1; attempt < staff::StaffService::kCodeAttempts; ++attempt)
    EXPECT_EQ(staff_.login_with_code(kCoder, wrong).outcome, SignIn::wrong);
  EXPECT_EQ(staff_.login_with_code(kCoder, wrong).outcome, SignIn::invalid);
  EXPECT_EQ(staff_.login_with_code(kCoder, code).outcome, SignIn::invalid);

  // One client cannot ask without end, whatever the addresses.
  now_ += kMinute;
  staff_.set_code_requests_per_client_minute(2);
  EXPECT_EQ(staff_.send_code("a@example.com", "zh", "10.0.0.9").outcome, staff::CodeRequest::sent);
  EXPECT_EQ(staff_.send_code("b@example.com", "zh", "10.0.0.9").outcome, staff::CodeRequest::sent);
  EXPECT_EQ(staff_.send_code("c@example.com", "zh", "10.0.0.9").outcome, staff::CodeRequest::too_busy);
  EXPECT_EQ(staff_.send_code("c@example.com", "zh", "10.0.0.8").outcome, staff::CodeRequest::sent);
}

TEST_F(StaffClockTest, TokensLapseWhenIdleAndUseKeepsThemAlive) {
  // Four uses 20 minutes apart cover 80 minutes, well past the 30-minute idle limit. The token
  // survives only because each use restarts the idle count.
  staff_.set_idle_ms(30 * kMinute);
  staff_.ensure_code_member(kCoder);
  std::string token = staff_.open_session(staff_.member(kCoder)->id);
  for (int i = 0; i < 4; ++i) {
    now_ += 20 * kMinute;
    ASSERT_TRUE(staff_.verify("Bearer " + token)) << "used every 20 minutes";
  }
  // verify takes the token with or without the "Bearer " prefix.
  EXPECT_EQ(staff_.verify(token)->email, kCoder);
  // Exactly 30 idle minutes after the last use, the token has lapsed.
  now_ += 30 * kMinute;
  EXPECT_FALSE(staff_.verify(token));
}

TEST_F(StaffClockTest, FailedPasswordDelaysGrowAndSuccessForgetsThem) {
  using staff::SignIn;
  ASSERT_EQ(staff_.add(kBoss, std::string(kBossPassword)), staff::Change::done);
  for (int i = 0; i < staff::StaffService::kFreePasswordFailures; ++i)
    EXPECT_EQ(staff_.login_with_password(kBoss, "guess", "10.0.0.1").outcome, SignIn::wrong);
  std::vector<std::int64_t> waits;
  // Each round: the right password is throttled with a wait, time moves by exactly that wait, and
  // one more wrong guess doubles the next wait, giving 2, 4, 8, 16.
  for (int i = 0; i < 4; ++i) {
    SignIn slowed = staff_.login_with_password(kBoss, kBossPassword, "10.0.0.1");
    EXPECT_EQ(slowed.outcome, SignIn::throttled);
    waits.push_back(slowed.wait_seconds);
    // Moving by exactly the wait is enough for the next attempt to be judged.
    now_ += slowed.wait_seconds * 1000;
    EXPECT_EQ(staff_.login_with_password(kBoss, "guess", "10.0.0.1").outcome, SignIn::wrong);
  }
  EXPECT_EQ(waits, (std::vector<std::int64_t>{2, 4, 8, 16}));
  // An unknown address is slowed alike, so the delay tells nothing.
  for (int i = 0; i < staff::StaffService::kFreePasswordFailures; ++i)
    staff_.login_with_password("who@example.com", "guess", "10.0.0.1");
  EXPECT_EQ(staff_.login_with_password("who@example.com", "guess", "10.0.0.1").outcome, SignIn::throttled);

  // 32 s, the next doubling after 16, lets the right password through.
  now_ += 32 * 1000;
  EXPECT_EQ(staff_.login_with_password(kBoss, kBossPassword, "10.0.0.1").outcome, SignIn::ok);
  // After a success a single wrong guess is plain `wrong`, so the failure count was cleared.
  EXPECT_EQ(staff_.login_with_password(kBoss, "guess", "10.0.0.1").outcome, SignIn::wrong);
  EXPECT_EQ(staff_.login_with_password(kBoss, kBossPassword, "10.0.0.1").outcome, SignIn::ok);
}

TEST_F(StaffClockTest, ALarkStateOlderThanItsLifetimeIsRefused) {
  outside::lark::LarkClient client;
  // Never reached: an expired state is refused before Lark is asked.
  staff::LarkSignIn lark(db_, staff_, client, [](const std::string&) {
    return std::optional(
        staff::LarkSettings{{"http://127.0.0.1:9", "http://127.0.0.1:9", "cli_x", "secret"}, {}, {}});
  });
  // The redirect_uri is built from this address plus the hand-off path.
  lark.set_own_address("http://127.0.0.1:8787");
  const std::string key = "console-key-0123456789";
  auto start = lark.start("/api/admin/lark-handoff?state=" + key, "10.0.0.1");
  ASSERT_EQ(start.outcome, staff::LarkSignIn::Start::redirect);
  // Prefix test: the authorization address and client_id come from the settings.
  EXPECT_EQ(start.location.rfind("http://127.0.0.1:9/open-apis/authen/v1/authorize?client_id=cli_x&", 0), 0u);
  EXPECT_NE(start.location.find("redirect_uri=" +
                                url::encode_component("http://127.0.0.1:8787/api/admin/lark-handoff")),
            std::string::npos);
  EXPECT_NE(start.location.find("code_challenge_method=S256"), std::string::npos);
  // The `state` in the redirect is what Lark would send back to the hand-off, and it differs from
  // the console key.
  auto state = url::query_value(start.location.substr(start.location.find('?') + 1), "state");
  ASSERT_TRUE(state);

  // Exactly one lifetime later, both the hand-off by state and the pickup by console key are
  // refused.
  now_ += staff::LarkSignIn::kStateLifetimeMs;
  EXPECT_EQ(lark.hand_off(*state, "some-code", "").outcome, staff::LarkSignIn::HandOff::unknown_state);
  EXPECT_EQ(lark.pick_up(key).outcome, staff::LarkSignIn::Pickup::unknown);
}

}  // namespace
}  // namespace morvik
