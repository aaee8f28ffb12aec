// install_update's download and signature check against a real local HTTPS
// server (tests/https_server.py) whose authority the client is told to trust.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "https_test_server.hpp"
#include "update/fetch_installer.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using testing::HttpsTestServer;

// Reads the whole file as raw bytes. A missing file yields an empty string, so a later content
// comparison fails visibly instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

void write_file(const fs::path& path, const std::string& contents) {
  // The temporary stream truncates any existing file before writing, so the file ends up holding
  // exactly `contents`.
  std::ofstream(path, std::ios::binary) << contents;
}

// What the server's generated bodies hold: byte i is i % 251.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // For example, byte 251 is 0 and byte 300 is 49. Because 251 is prime, the period never lines up
  // with power-of-two chunk sizes, so a dropped or repeated chunk changes the bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Every test in the suite shares one temporary directory and one HTTPS server, which are created
// once and destroyed once.
class UpdateDownload : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, which is why `name` is a writable array. The files
  // directory must exist before the server is started over it.
  static void SetUpTestSuite() {
    char name[] = "/tmp/morvik-update-test-XXXXXX";
    root_ = new fs::path(mkdtemp(name));
    fs::create_directories(*root_ / "files");
    server_ = new HttpsTestServer(*root_ / "authority", *root_ / "files");
  }
  // The server is deleted before its directories are removed, the reverse of the order they were
  // set up in.
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*root_);
    delete root_;
  }

  static const fs::path& root() { return *root_; }
  static const HttpsTestServer& server() { return *server_; }
  // The first field is the server's authority file, the one extra authority the client should
  // accept. The empty second field leaves the machine's own bundle in place.
  TlsTrust trust() const { return {server().ca_file(), ""}; }

  // Every test gets its own installer path.
  std::string installer_path() const {
    // Naming the file after the running test keeps tests from seeing each other's installers.
    // Within one test, repeated calls return the same path.
    return root() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".exe");
  }

  // The callback captures `events` by reference. A null pointer means progress is accepted and
  // dropped.
  Result<void> download(const std::string& url, std::vector<UpdateProgressPayload>* events = nullptr) {
    return download_installer(url, installer_path(), trust(), [&](const UpdateProgressPayload& event) {
      if (events) events->push_back(event);
    });
  }

  // These stay null until SetUpTestSuite runs. They are raw pointers so their lifetime follows the
  // suite's setup and teardown hooks.
  static fs::path* root_;
  static HttpsTestServer* server_;
};

fs::path* UpdateDownload::root_ = nullptr;
HttpsTestServer* UpdateDownload::server_ = nullptr;

// Whatever the network's chunking, the events follow the rule: the start,
// then only steps of more than 262,143 bytes or the one reaching the total.
void expect_progress_rule(const std::vector<UpdateProgressPayload>& events, std::uint64_t total,
                          std::uint64_t size) {
  // ASSERT rather than EXPECT, because front() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (UpdateProgressPayload{0, total}));
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].total, total);
    // When total is 0, no event counts as reaching the total, so every later event must come at
    // least 262,144 bytes after the previous one.
    bool reaches_total = total > 0 && events[i].downloaded >= total;
    EXPECT_TRUE(reaches_total || events[i].downloaded - events[i - 1].downloaded > 262'143)
        << "event " << i << " at " << events[i].downloaded;
  }
  // Nothing was skipped: what arrived after the last event is under one step.
  EXPECT_LE(size - events.back().downloaded, 262'143u);
}

TEST_F(UpdateDownload, StreamsADeclaredLengthToTheFileWithProgress) {
  std::vector<UpdateProgressPayload> events;
  ASSERT_TRUE(download(server().url("/bytes/1000000"), &events)) << "download failed";
  EXPECT_EQ(read_file(installer_path()), pattern(1'000'000));
  expect_progress_rule(events, 1'000'000, 1'000'000);
  // With a declared length, the last event must report the full count, not just come within one
  // step of it.
  EXPECT_EQ(events.back(), (UpdateProgressPayload{1'000'000, 1'000'000}));
  EXPECT_GE(events.size(), 4u);  // start, at least 3 steps of 256 KiB, the end
}

// A chunked body has no Content-Length, so every event carries total 0 and the final count may go
// unreported.
TEST_F(UpdateDownload, StreamsABodyWithoutDeclaredLengthReportingTotalZero) {
  std::vector<UpdateProgressPayload> events;
  ASSERT_TRUE(download(server().url("/chunked/1000000"), &events));
  EXPECT_EQ(read_file(installer_path()), pattern(1'000'000));
  expect_progress_rule(events, 0, 1'000'000);
}

// The eleventh redirect must fail as a request failure before any progress and must leave no file
// behind.
TEST_F(UpdateDownload, FollowsTenRedirectsButNotEleven) {
  ASSERT_TRUE(download(server().url("/redirect/10/bytes/5000")));
  EXPECT_EQ(read_file(installer_path()), pattern(5000));
  // Removing the first download's file is what lets the later check prove the failed attempt wrote
  // nothing.
  fs::remove(installer_path());

  std::vector<UpdateProgressPayload> events;
  auto eleven = download(server().url("/redirect/11/bytes/5000"), &events);
  ASSERT_FALSE(eleven);
  EXPECT_TRUE(eleven.error().message.starts_with("下载请求失败: ")) << eleven.error().message;
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(installer_path()));
}

TEST_F(UpdateDownload, ReplacesAnExistingFileInsteadOfWritingThroughIt) {
  // The old 100,000-byte file is longer than the new body. A write without truncation would leave
  // a tail of 'x' bytes after the 10 new ones.
  write_file(installer_path(), std::string(100'000, 'x'));
  ASSERT_TRUE(download(server().url("/bytes/10")));
  EXPECT_EQ(read_file(installer_path()), pattern(10));

  // A link planted under the installer's name is replaced, its target untouched.
  fs::path target = root() / "link-target";
  write_file(target, "keep me");
  fs::remove(installer_path());
  // The link sits under the installer's name. The download must replace the link itself rather
  // than write into `target`.
  fs::create_symlink(target, installer_path());
  ASSERT_TRUE(download(server().url("/bytes/10")));
  EXPECT_FALSE(fs::is_symlink(installer_path()));
  EXPECT_EQ(read_file(installer_path()), pattern(10));
  EXPECT_EQ(read_file(target), "keep me");
}

TEST_F(UpdateDownload, FailsWithTheMessageOfTheStepThatFailed) {
  struct Case {
    std::string url;
    std::string message;  // exact, or a prefix when it ends in ": "
    bool started;         // the first progress event went out
  };
  const Case cases[] = {
      {server().url("/status/404"), "下载失败: HTTP 404 Not Found", false},
      {server().url("/status/503"), "下载失败: HTTP 503 Service Unavailable", false},
      {server().url("/status/599"), "下载失败: HTTP 599 <unknown status code>", false},
      {server().url("/redirect/2/status/410"), "下载失败: HTTP 410 Gone", false},
      {server().url("/truncated/2000000"), "下载中断: ", true},
      {"https://", "下载请求失败: ", false},
      {"https://127.0.0.1:1/setup.exe", "下载请求失败: ", false},
      // Redirects may not leave TLS.
      {server().url("/to?http://127.0.0.1:1/setup.exe"), "下载请求失败: ", false},
  };
  for (const Case& c : cases) {
    std::vector<UpdateProgressPayload> events;
    auto result = download(c.url, &events);
    ASSERT_FALSE(result) << c.url;
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(result.error().message.starts_with(c.message)) << c.url << ": " << result.error().message;
      // A prefix match alone is not enough: the underlying cause must follow the colon.
      EXPECT_GT(result.error().message.size(), c.message.size()) << "no description: " << c.url;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.url;
    }
    // Progress must have begun exactly in the cases marked `started`, and in no others.
    EXPECT_EQ(!events.empty(), c.started) << c.url;
  }

  // The parent directory is missing, so the failure is reported at temporary-file creation, the
  // step before any request completes.
  auto uncreatable =
      download_installer(server().url("/bytes/10"), (root() / "missing-dir" / "x.exe").string(), trust(),
                         [](const UpdateProgressPayload&) {});
  ASSERT_FALSE(uncreatable);
  EXPECT_TRUE(uncreatable.error().message.starts_with("创建临时文件失败: ")) << uncreatable.error().message;
}

TEST_F(UpdateDownload, ExtraAuthoritiesAddToTheSystemOnesAndNeverReplaceThem) {
  // Three servers, three authorities: one stands in for the system bundle,
  // one is the extra authority, one is trusted by nobody.
  HttpsTestServer system_signed(root() / "system-authority"), unknown(root() / "unknown-authority");
  // The first field is an extra authority and the second replaces the system bundle path. Here the
  // second points at system_signed's authority, so the test can show both are honoured at once.
  TlsTrust both{server().ca_file(), system_signed.ca_file()};
  auto fetch = [](const HttpsTestServer& s, const TlsTrust& t) {
    return fetch_small(s.url("/bytes/3"), t, 10);
  };

  EXPECT_TRUE(fetch(server(), both)) << "the extra authority";
  EXPECT_TRUE(fetch(system_signed, both)) << "the system's authorities still apply";
  EXPECT_FALSE(fetch(unknown, both)) << "verification stays on";
  // With the machine's real bundle underneath, the extra one still counts.
  EXPECT_TRUE(fetch(server(), TlsTrust{server().ca_file(), ""}));
  // A default TlsTrust adds no extra authority, so the server's own authority is rejected.
  EXPECT_FALSE(fetch(server(), TlsTrust{})) << "a test authority is not trusted by default";

  // An extra authority file that cannot be read fails the fetch, and the message names that file.
  auto unreadable = fetch(server(), TlsTrust{(root() / "no-such.pem").string(), ""});
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().message.find("no-such.pem"), std::string::npos);
}

// The signature beside the installer decides whether it may run.
class VerifiedInstaller : public UpdateDownload {
 protected:
  // The fixtures: `tampered` is signed and then overwritten, `foreign` is signed with a throwaway
  // key, `unsigned` has no .sig and so gets a 404, and `garbled` has a non-hex signature.
  static void SetUpTestSuite() {
    UpdateDownload::SetUpTestSuite();
    key_ = new SigningKey(new_signing_key());
    publish("good.exe", "the real installer", key_);
    publish("tampered.exe", "the real installer", key_);
    write_file(root() / "files" / "tampered.exe", "a different installer");
    publish("foreign.exe", "signed by someone else", nullptr);
    write_file(root() / "files" / "unsigned.exe", "no signature beside it");
    write_file(root() / "files" / "garbled.exe", "garbled signature");
    write_file(root() / "files" / "garbled.exe.sig", "not hex at all\n");
  }
  static void TearDownTestSuite() {
    delete key_;
    UpdateDownload::TearDownTestSuite();
  }

  // Writes NAME and NAME.sig, signed with `key` (a fresh key when null).
  static void publish(const std::string& name, const std::string& contents, const SigningKey* key) {
    fs::path file = root() / "files" / name;
    write_file(file, contents);
    // With a null key, a fresh key signs the file and is then discarded, so its public key can
    // never match the configured one.
    auto signature = sign_file(file, key ? *key : new_signing_key());
    // In a void function, a failed ASSERT only returns from publish; the suite setup carries on.
    ASSERT_TRUE(signature);
    // The signature is written as hex plus a newline; parse_signature trims surrounding
    // whitespace, so the newline is accepted.
    write_file(file.string() + ".sig", to_hex(*signature) + "\n");
  }

  UpdateSettings settings(bool with_key = true) const {
    // with_key = false leaves the public key empty, which fetch_verified_installer must refuse.
    return {with_key ? std::optional(key_->public_key) : std::nullopt, trust(), installer_path()};
  }

  static SigningKey* key_;
};

SigningKey* VerifiedInstaller::key_ = nullptr;

TEST_F(VerifiedInstaller, KeepsAnInstallerWithAGoodSignature) {
  std::vector<UpdateProgressPayload> events;
  auto result = fetch_verified_installer(server().url("/files/good.exe"), settings(),
                                         [&](const UpdateProgressPayload& e) { events.push_back(e); });
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(installer_path()), "the real installer");
  // 18 is the length of "the real installer", so the last event reports the complete body against
  // its declared length.
  EXPECT_EQ(events.back(), (UpdateProgressPayload{18, 18}));
}

TEST_F(VerifiedInstaller, RefusesAndRemovesAnInstallerWithoutAMatchingSignature) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"tampered.exe", "安装包校验失败: 签名与安装包不符"},
      {"foreign.exe", "安装包校验失败: 签名与安装包不符"},
      {"unsigned.exe", "安装包校验失败: 无法获取签名: HTTP 404 Not Found"},
      {"garbled.exe", "安装包校验失败: 签名格式无效"},
  };
  for (const Case& c : cases) {
    auto result = fetch_verified_installer(server().url(std::string("/files/") + c.name), settings(),
                                           [](const UpdateProgressPayload&) {});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    // Every refusal must delete the downloaded installer, not just report the error.
    EXPECT_FALSE(fs::exists(installer_path())) << c.name << " was left behind";
  }
}

TEST_F(VerifiedInstaller, RefusesEveryUpdateWithoutAConfiguredKeyBeforeAnyRequest) {
  std::vector<UpdateProgressPayload> events;
  auto result = fetch_verified_installer(server().url("/files/good.exe"), settings(false),
                                         [&](const UpdateProgressPayload& e) { events.push_back(e); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "安装包校验失败: 未配置更新签名公钥,无法验证安装包");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(installer_path()));
}

TEST_F(VerifiedInstaller, RefusesAnAddressThatIsNotHttpsBeforeAnything) {
  // substr(5) drops the "https" scheme, so both variants below keep the same host, port and path
  // and differ only in the scheme.
  std::string rest = server().url("/files/good.exe").substr(5);  // "://127.0.0.1:…"
  for (const std::string& url : {"http" + rest, "HTTPS" + rest}) {
    std::vector<UpdateProgressPayload> events;
    auto result = fetch_verified_installer(url, settings(),
                                           [&](const UpdateProgressPayload& e) { events.push_back(e); });
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().message, "非法下载地址") << url;
    EXPECT_TRUE(events.empty()) << url;
  }
}

}  // namespace
}  // namespace morvik
