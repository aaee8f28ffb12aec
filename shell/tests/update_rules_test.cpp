// install_update's rules without a network: address check, progress events,
// messages, signature texts, and the Windows command line.
#include "update/update_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/signature.hpp"
#include "update/windows/powershell_command.hpp"

namespace morvik {
namespace {

TEST(UpdateRules, AcceptsOnlyLowerCaseHttpsAddresses) {
  EXPECT_TRUE(is_installer_url("https://cdn.example/morvik-setup.exe"));
  EXPECT_TRUE(is_installer_url("https://"));  // fails later, at the request
  for (const char* url :
       {"http://cdn.example/setup.exe", "HTTPS://cdn.example/setup.exe", "Https://cdn.example/setup.exe",
        "https:/", "", " https://cdn.example/x", "ftp://cdn.example/setup.exe"})
    EXPECT_FALSE(is_installer_url(url)) << url;
}

// The first() event is always recorded. add() returns an event only when the throttle decides one
// is due.
std::vector<UpdateProgressPayload> events_for(std::uint64_t total, const std::vector<std::uint64_t>& chunks) {
  ProgressThrottle throttle(total);
  std::vector<UpdateProgressPayload> events{throttle.first()};
  for (auto chunk : chunks)
    if (auto event = throttle.add(chunk)) events.push_back(*event);
  return events;
}

TEST(UpdateRules, EmitsFirstEventThenOnePer256KiBAndTheOneReachingTotal) {
  struct Case {
    const char* name;
    std::uint64_t total;
    std::vector<std::uint64_t> chunks;
    std::vector<UpdateProgressPayload> events;
  };
  // Worked trace for the second case: 262,143 is not more than the step, so nothing is reported.
  // Adding 1 makes 262,144, which is reported. Adding 262,143 makes 524,287, only 262,143 past the
  // last report, so nothing. Adding 262,144 makes 786,431, which is reported. In the "more than
  // declared" case, 15 and 16 both report because each is at or above the total of 10.
  const Case cases[] = {
      {"no length: the final count is not reported unless it crosses the step",
       0,
       {100'000, 100'000, 100'000, 100'000, 100'000, 100'000, 100'000},
       {{0, 0}, {300'000, 0}, {600'000, 0}}},
      {"the step is more than 262,143 bytes",
       0,
       {262'143, 1, 262'143, 262'144},
       {{0, 0}, {262'144, 0}, {786'431, 0}}},
      {"declared length: the chunk reaching the total always reports",
       500'000,
       {200'000, 200'000, 100'000},
       {{0, 500'000}, {400'000, 500'000}, {500'000, 500'000}}},
      {"a small file reports its only chunk", 10, {10}, {{0, 10}, {10, 10}}},
      {"more than declared keeps reporting each chunk", 10, {5, 10, 1}, {{0, 10}, {15, 10}, {16, 10}}},
      {"an empty body reports the start alone", 0, {}, {{0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(events_for(c.total, c.chunks), c.events) << c.name;
}

TEST(UpdateRules, ProgressPayloadIsDownloadedThenTotal) {
  // The key order in the dumped JSON is fixed: downloaded comes first, then total.
  EXPECT_EQ(to_json(UpdateProgressPayload{5, 9}).dump(), R"({"downloaded":5,"total":9})");
  EXPECT_EQ(to_json(UpdateProgressPayload{0, 0}).dump(), R"({"downloaded":0,"total":0})");
}

TEST(UpdateRules, StatusFailuresNameTheStandardReasonPhrase) {
  EXPECT_EQ(http_status_failure(404), "下载失败: HTTP 404 Not Found");
  EXPECT_EQ(http_status_failure(500), "下载失败: HTTP 500 Internal Server Error");
  EXPECT_EQ(http_status_failure(302), "下载失败: HTTP 302 Found");
  EXPECT_EQ(http_status_failure(418), "下载失败: HTTP 418 I'm a teapot");
  // Codes without a standard reason phrase, such as 599 and 299, get a placeholder instead of an
  // empty reason.
  EXPECT_EQ(http_status_failure(599), "下载失败: HTTP 599 <unknown status code>");
  EXPECT_EQ(http_status_failure(299), "下载失败: HTTP 299 <unknown status code>");
  // failure() builds the message from the step's prefix followed by the cause.
  EXPECT_EQ(failure(kReceiveFailed, "connection reset"), "下载中断: connection reset");
}

// A signature is exactly 128 hex digits in either case after trimming outer whitespace. Inner
// spaces, 127 or 130 digits, and raw bytes are all rejected. A public key is 64 hex digits, which
// decode to 32 bytes in order and round-trip through to_hex.
TEST(UpdateRules, SignatureAndKeyTextsAreExactHex) {
  std::string hex128(128, 'a');
  EXPECT_TRUE(parse_signature(hex128));
  EXPECT_TRUE(parse_signature("  " + std::string(128, 'F') + "\r\n"));
  EXPECT_FALSE(parse_signature(std::string(127, 'a')));
  EXPECT_FALSE(parse_signature(std::string(130, 'a')));
  EXPECT_FALSE(parse_signature(std::string(127, 'a') + "g"));
  EXPECT_FALSE(parse_signature(std::string(64, 'a') + " " + std::string(64, 'a')));
  EXPECT_FALSE(parse_signature(std::string(64, '\0')));  // raw bytes are not the format
  EXPECT_FALSE(parse_public_key(""));
  auto key = parse_public_key("00ff" + std::string(60, '1'));
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], 0x00);
  EXPECT_EQ((*key)[1], 0xff);
  EXPECT_EQ(to_hex(*key), "00ff" + std::string(60, '1'));
}

// The script runs the installer silently, waits for it to finish, then starts the app. An
// apostrophe inside a path is doubled so the single-quoted PowerShell string does not end early:
// `''` becomes `''''`.
TEST(WindowsInstallerLaunch, ScriptKeepsEachPathOneSingleQuotedString) {
  EXPECT_EQ(installer_script(R"(C:\Users\ann\AppData\Local\Temp\morvik-update-setup.exe)",
                             R"(C:\Program Files\云栈铺\morvik.exe)"),
            R"(Start-Process -FilePath 'C:\Users\ann\AppData\Local\Temp\morvik-update-setup.exe')"
            R"( -ArgumentList '/S' -Wait; Start-Process -FilePath 'C:\Program Files\云栈铺\morvik.exe')");
  // A user named O'Brien: the apostrophe is doubled, so the string does not end there.
  EXPECT_EQ(installer_script(R"(C:\Users\O'Brien\Temp\setup.exe)", R"(C:\it's\''.exe)"),
            R"(Start-Process -FilePath 'C:\Users\O''Brien\Temp\setup.exe' -ArgumentList '/S' -Wait;)"
            R"( Start-Process -FilePath 'C:\it''s\''''.exe')");
}

TEST(WindowsInstallerLaunch, QuotesArgumentsByTheWindowsRules) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"-NoProfile", "-NoProfile"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},   // backslashes alone stay
      {R"(C:\my dir\)", R"("C:\my dir\\")"},  // before the closing quote: doubled
      {R"(a\"b)", R"("a\\\"b")"},             // before a quote: doubled, quote escaped
      {R"(x \\ y\\)", R"("x \\ y\\\\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;

  // powershell_command_line adds fixed options before -Command and quotes the script as one
  // argument. The script contains spaces, so it is wrapped in double quotes.
  EXPECT_EQ(powershell_command_line(installer_script(R"(C:\T\s.exe)", R"(C:\A B\m.exe)")),
            R"(powershell.exe -NoProfile -WindowStyle Hidden -Command "Start-Process -FilePath 'C:\T\s.exe')"
            R"( -ArgumentList '/S' -Wait; Start-Process -FilePath 'C:\A B\m.exe'")");
}

}  // namespace
}  // namespace morvik
