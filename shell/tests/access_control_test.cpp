// What the page may ask of the host: capability, message parsing, arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/bridge_message.hpp"
#include "core/capability.hpp"
#include "core/events.hpp"

namespace morvik {
namespace {

// A page in the application origin with a client-route fragment; the fragment must not change the
// origin decision.
constexpr const char* kPage = "morvik://app/index.html#/orders/search";

// Every entry of granted_operations must pass authorize for the main window on the app page. The
// table must hold 98 entries with no duplicates, which shows when the set built from it has the
// same size.
TEST(AccessControl, GrantsExactlyTheCapabilityTable) {
  auto granted = granted_operations();
  EXPECT_EQ(granted.size(), 98u);
  EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()).size(), granted.size());
  for (const std::string& command : granted)
    EXPECT_TRUE(authorize("main", kPage, command).allowed()) << command;
}

// Each case fixes the verdict for one window, page and command. The reason must be empty exactly
// when the call is allowed, so every refusal carries an explanation.
TEST(AccessControl, DecidesByWindowOriginAndCommand) {
  struct Case {
    const char* window;
    const char* page;
    const char* command;
    Verdict verdict;
  };
  const Case cases[] = {
      {"main", kPage, "plugin:window|start_dragging", Verdict::allowed},
      {"main", "morvik://app", "plugin:app|version", Verdict::allowed},
      {"main", kPage, "install_update", Verdict::allowed},
      // Only the set-up step shows, hides, moves or sizes the window.
      {"main", kPage, "plugin:window|show", Verdict::refused},
      {"main", kPage, "plugin:window|hide", Verdict::refused},
      {"main", kPage, "plugin:window|set_position", Verdict::refused},
      {"main", kPage, "plugin:window|set_size", Verdict::refused},
      {"main", kPage, "plugin:webview|set_webview_size", Verdict::refused},
      // Unknown: other sets, near misses of our own command, malformed names.
      {"main", kPage, "plugin:shell|open", Verdict::refused},
      {"main", kPage, "install_update2", Verdict::refused},
      {"main", kPage, "install_updat", Verdict::refused},
      {"main", kPage, "INSTALL_UPDATE", Verdict::refused},
      {"main", kPage, "plugin:window", Verdict::refused},
      {"main", kPage, "plugin:|minimize", Verdict::refused},
      {"main", kPage, "window|minimize", Verdict::refused},
      {"main", kPage, "plugin:window|minimize|x", Verdict::refused},
      // Content of any other origin gets nothing, not even our own command.
      {"main", "http://app/index.html", "plugin:app|version", Verdict::foreign_origin},
      {"main", "https://evil.example/?morvik://app", "install_update", Verdict::foreign_origin},
      {"main", "morvik://app.evil/index.html", "plugin:app|version", Verdict::foreign_origin},
      {"main", "morvik://app:8080/", "plugin:app|version", Verdict::foreign_origin},
      {"main", "morvik://user@app/", "plugin:app|version", Verdict::foreign_origin},
      {"main", "about:blank", "plugin:app|version", Verdict::foreign_origin},
      {"main", "", "plugin:app|version", Verdict::foreign_origin},
      {"other", kPage, "plugin:app|version", Verdict::wrong_window},
  };
  for (const Case& c : cases) {
    AccessDecision decision = authorize(c.window, c.page, c.command);
    EXPECT_EQ(decision.verdict, c.verdict) << c.window << " " << c.page << " " << c.command;
    EXPECT_EQ(decision.reason.empty(), c.verdict == Verdict::allowed);
  }
}

// A well-formed call keeps its id, command and args. An "args" of null comes back as an empty
// object, so handlers can index args without checking for null.
TEST(BridgeMessage, ParsesAWellFormedCall) {
  auto parsed = parse_bridge_message(
      R"({"id":7,"cmd":"plugin:event|listen","args":{"event":"update-progress","handler":3},"key":"k"})",
      "k");
  auto* call = std::get_if<BridgeCall>(&parsed);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->command, "plugin:event|listen");
  EXPECT_EQ(call->args["handler"], 3);

  auto no_args = parse_bridge_message(R"({"id":1,"cmd":"plugin:app|version","args":null,"key":"k"})", "k");
  ASSERT_TRUE(std::holds_alternative<BridgeCall>(no_args));
  EXPECT_TRUE(std::get<BridgeCall>(no_args).args.is_object());
}

// Messages split on whether an id can be recovered. Without a usable non-negative numeric id, or
// with a missing or wrong key ("k" is expected), MalformedCall has no id. Otherwise it carries id
// 2 and a non-empty reason.
TEST(BridgeMessage, RejectsMalformedMessages) {
  // Without an id, or from outside our script: nothing to answer.
  const char* unanswerable[] = {
      "",
      "not json",
      "[1,2]",
      R"({"cmd":"plugin:app|version","key":"k"})",
      R"({"id":-1,"cmd":"plugin:app|version","key":"k"})",
      R"({"id":"1","cmd":"plugin:app|version","key":"k"})",
      R"({"id":1,"cmd":"plugin:app|version"})",
      R"({"id":1,"cmd":"plugin:app|version","key":"guess"})",
  };
  for (const char* text : unanswerable) {
    auto parsed = parse_bridge_message(text, "k");
    auto* malformed = std::get_if<MalformedCall>(&parsed);
    ASSERT_TRUE(malformed) << text;
    EXPECT_FALSE(malformed->id) << text;
  }
  // With an id: the page's promise is rejected.
  const std::string answerable[] = {
      R"({"id":2,"key":"k"})",
      R"({"id":2,"cmd":42,"key":"k"})",
      R"({"id":2,"cmd":"","key":"k"})",
      R"({"id":2,"cmd":"plugin:app|version\n","key":"k"})",
      R"({"id":2,"cmd":")" + std::string(200, 'a') + R"(","key":"k"})",
      R"({"id":2,"cmd":"plugin:app|version","args":[1],"key":"k"})",
  };
  // The answerable cases are a missing, non-string, empty, newline-ended or 200-character command,
  // and args that are an array rather than an object.
  for (const std::string& text : answerable) {
    auto parsed = parse_bridge_message(text, "k");
    auto* malformed = std::get_if<MalformedCall>(&parsed);
    ASSERT_TRUE(malformed) << text;
    EXPECT_EQ(malformed->id, 2u) << text;
    EXPECT_FALSE(malformed->reason.empty());
  }
}

// The payload nests 100000 arrays; it must come back as MalformedCall instead of being parsed in
// full. Only the variant is checked, not whether the id survives.
TEST(BridgeMessage, RefusesDeepNesting) {
  std::string deep = R"({"id":1,"cmd":"plugin:event|emit","key":"k","args":{"payload":)" +
                     std::string(100000, '[') + std::string(100000, ']') + "}}";
  EXPECT_TRUE(std::holds_alternative<MalformedCall>(parse_bridge_message(deep, "k")));
}

// string_arg returns the value or an error. A missing key gives a message that names the command
// through kInstallUpdate, and a number gives one containing "expected a string".
TEST(BridgeArguments, InstallUpdateNeedsAStringUrl) {
  auto ok = string_arg({{"url", "https://example.com/setup.exe"}}, "url", kInstallUpdate);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "https://example.com/setup.exe");
  auto missing = string_arg(nlohmann::json::object(), "url", kInstallUpdate);
  auto wrong = string_arg({{"url", 5}}, "url", kInstallUpdate);
  ASSERT_FALSE(missing);
  ASSERT_FALSE(wrong);
  EXPECT_NE(missing.error().message.find("install_update"), std::string::npos);
  EXPECT_NE(wrong.error().message.find("expected a string"), std::string::npos);
}

// listen returns the id that unlisten later takes as "eventId". Removing the first listener leaves
// handler 6 alone, and clear empties the registry. A missing event or handler, a name with a
// space, a numeric event and a negative handler are all refused.
TEST(BridgeArguments, EventListenersComeAndGo) {
  EventRegistry events;
  auto first = events.listen({{"event", "update-progress"}, {"handler", 5}});
  auto second = events.listen({{"event", "update-progress"}, {"handler", 6}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(events.listeners_of("update-progress").size(), 2u);

  ASSERT_TRUE(events.unlisten({{"event", "update-progress"}, {"eventId", *first}}));
  auto left = events.listeners_of("update-progress");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].handler, 6u);
  events.clear();
  EXPECT_TRUE(events.listeners_of("update-progress").empty());

  const nlohmann::json bad[] = {
      nlohmann::json::object(),
      {{"event", "update-progress"}},
      {{"event", "update progress"}, {"handler", 1}},
      {{"event", 3}, {"handler", 1}},
      {{"event", "x"}, {"handler", -1}},
  };
  for (const auto& args : bad) EXPECT_FALSE(events.listen(args)) << args.dump();
}

// addressed is an out parameter, preset to the opposite of the expected value so the test shows
// parse_emit_to writes it. A string target names a window label. Kind "Any" reaches every window,
// and "WebviewWindow" reaches only the matching label. A missing or numeric target fails.
TEST(BridgeArguments, EmitToReachesOnlyItsTarget) {
  struct Case {
    nlohmann::json target;
    bool addressed;
  };
  const Case cases[] = {
      {"main", true},
      {"other", false},
      {{{"kind", "Any"}}, true},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, true},
      {{{"kind", "WebviewWindow"}, {"label", "other"}}, false},
  };
  for (const Case& c : cases) {
    bool addressed = !c.addressed;
    auto message =
        parse_emit_to({{"target", c.target}, {"event", "ping"}, {"payload", 1}}, "main", addressed);
    ASSERT_TRUE(message) << c.target.dump();
    EXPECT_EQ(addressed, c.addressed) << c.target.dump();
    EXPECT_EQ(message->payload, 1);
  }
  bool addressed = false;
  EXPECT_FALSE(parse_emit_to({{"event", "ping"}}, "main", addressed));
  EXPECT_FALSE(parse_emit_to({{"target", 7}, {"event", "ping"}}, "main", addressed));
}

}  // namespace
}  // namespace morvik
