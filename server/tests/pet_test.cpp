// The pet's settings over the real service: records are clamped to their
// ranges or refused whole, and the idle-thought feeds are fetched and read
// by the real client from the sandbox's news site.
#include <gtest/gtest.h>

#include "harness/service_under_test.hpp"
#include "outside/feeds/feed_client.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

// Builds a valid layer and overlays `changes` with merge_patch: keys in `changes` replace the
// defaults, nested objects merge, and a null removes a key. Arrays such as `palette` are replaced
// whole. For example, layer({{"count", -5}}) keeps emitter radial, shape circle and the default
// palette, with count -5.
json layer(json changes = json::object()) {
  json l = {{"emitter", "radial"}, {"count", 90}, {"shape", "circle"}, {"palette", {{1, 0.25, 0.3}}}};
  l.merge_patch(changes);
  return l;
}

// Wraps the layers into an effect record with a two-language name. The id defaults to fireworks_2,
// so tests that pass no id all write to the same effect.
json effect(json layers, const std::string& id = "fireworks_2") {
  return {{"id", id}, {"name", {{"zh", "烟花"}, {"en", "Fireworks"}}}, {"layers", layers}};
}

// Each test gets a new service under test, already signed in as staff, because the settings
// procedures are called as a staff member.
class PetSettings : public ::testing::Test {
 protected:
  PetSettings() : sut_(config()) { sut_.sign_in_staff("boss@example.com"); }

  // Starts from the sandbox config and turns on private_feeds, so the service may fetch the
  // sandbox news site served on its own loopback address.
  static service::ServiceConfig config() {
    auto c = test::ServiceUnderTest::sandbox();
    c.private_feeds = true;
    return c;
  }
  // A reply without "data" is recorded as a non-fatal failure, with the whole reply printed. It
  // then returns null, so the test goes on and later checks fail on their own.
  json data(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  // Returns the error message, or "" when there is no error or no message. Tests compare this with
  // "" to assert that a call was refused.
  std::string error(const json& reply) {
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    return reply.contains("error") ? reply["error"].value("message", "") : "";
  }
  json query(const std::string& path) { return data(sut_.query(path, Value::object())); }
  json mutation(const std::string& path, const json& input) { return sut_.mutation(path, Value(input)); }

  test::ServiceUnderTest sut_;
};

TEST_F(PetSettings, EffectsAreClampedIntoTheirRanges) {
  json l = layer({{"count", -5},
                  {"delay", 9},
                  {"palette", {{1.5, -0.2, "x"}}},
                  {"sprite", "lantern"},
                  {"opts", {{"g", -1e9}, {"tw", true}, {"posXFrac", {0.2, 0.8}}}}});
  // The mutation's reply carries the effect as it was stored, after clamping.
  json stored = data(mutation("settings.setFxEffect", effect({l})))["effect"];
  const json& s = stored["layers"][0];
  EXPECT_EQ(s["count"], 0);
  EXPECT_EQ(s["delay"], 5);
  EXPECT_EQ(s["palette"], json({{1, 0, 1}}));
  EXPECT_EQ(s["opts"]["g"], -10000);
  EXPECT_EQ(s["opts"]["tw"], true);
  // What getFxConfig reports matches the reply exactly, so the reply shows the stored record and
  // not the input.
  EXPECT_EQ(query("settings.getFxConfig")["effects"][0], stored);
}

TEST_F(PetSettings, ABadEffectIsRefusedWholeAndNothingIsStored) {
  // One valid effect is stored first, so the checks at the end can show that no refusal overwrote
  // it or added another.
  data(mutation("settings.setFxEffect", effect({layer()})));
  // Each input is paired with the exact message expected. Layers are counted from 1, so a bad
  // second layer reports "layer 2". A count of 10000 is refused, while -5 in the previous test was
  // clamped. An id of 41 characters is one over the limit.
  const std::pair<json, const char*> refused[] = {
      {effect({layer(), layer({{"shape", "cube"}})}), "layer 2: unknown shape \"cube\""},
      {effect({layer({{"emitter", "volcano"}})}), "layer 1: unknown emitter \"volcano\""},
      {effect({layer({{"count", 10000}})}), "layer 1: count must be 0 to 400 particles"},
      {effect({layer({{"sprite", "unicorn"}})}), "layer 1: unknown sprite \"unicorn\""},
      {effect({layer({{"opts", {{"warp", 1}}}})}), "layer 1: unknown emitter parameter warp"},
      {effect(json::array()), "an effect has 1 to 24 layers"},
      {effect({layer()}, "bad id!"), "effect id must be letters, digits, _ and -, 1 to 40 characters"},
      {effect({layer()}, std::string(41, 'a')),
       "effect id must be letters, digits, _ and -, 1 to 40 characters"},
  };
  for (const auto& [input, message] : refused)
    EXPECT_EQ(error(mutation("settings.setFxEffect", input)), message) << input.dump();
  // Every refused input used the id fireworks_2, and the stored effect still has the default count
  // of 90, so a refusal leaves the earlier record untouched.
  json effects = query("settings.getFxConfig")["effects"];
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0]["layers"][0]["count"], 90);
}

// A weather definition for one condition is clamped field by field, and sending the condition
// without a def removes it.
TEST_F(PetSettings, WeatherBandsAreClampedAndAConditionResets) {
  json def = {{"interval", 0},
              {"palette", {{0.5, 0.5, 0.5}}},
              {"ambient", {{"count", 900}, {"szMin", -3}, {"szMax", 999}, {"alpha", 2}}},
              {"transition", {{"count", "many"}, {"szMin", 5}, {"szMax", 9}, {"alpha", 0.5}}},
              {"flash", {{"cooldownMin", -1}, {"cooldownMax", 4}}}};
  // cleared false means a definition was stored rather than removed.
  EXPECT_EQ(data(mutation("settings.setWeatherFx", {{"condition", "thunder"}, {"def", def}}))["cleared"],
            false);
  json stored = query("settings.getFxConfig")["weather"][0];
  EXPECT_EQ(stored["condition"], "thunder");
  // An interval of 0 is raised to the minimum of 0.01.
  EXPECT_EQ(stored["interval"], 0.01);
  // count 900 becomes 400, szMin -3 becomes 0, szMax 999 becomes 256 and alpha 2 becomes 1.
  EXPECT_EQ(stored["ambient"], json({{"count", 400}, {"szMin", 0}, {"szMax", 256}, {"alpha", 1}}));
  // The non-numeric count "many" is stored as 0.
  EXPECT_EQ(stored["transition"]["count"], 0);
  EXPECT_EQ(stored["flash"]["cooldownMin"], 0);
  EXPECT_EQ(stored["flash"]["cooldownMax"], 4);

  // hail is not a known condition, so the whole definition is refused.
  EXPECT_NE(error(mutation("settings.setWeatherFx", {{"condition", "hail"}, {"def", def}})), "");
  // Sending a condition without a def removes its stored definition.
  EXPECT_EQ(data(mutation("settings.setWeatherFx", {{"condition", "thunder"}}))["cleared"], true);
  EXPECT_TRUE(query("settings.getFxConfig")["weather"].empty());
}

TEST_F(PetSettings, OverridesRevertAndCustomEffectsAreDeleted) {
  // Two effects are stored: "snow" and the custom "mine". Deleting them later shows the two
  // outcomes, a revert and an outright delete.
  data(mutation("settings.setFxEffect", effect({layer()}, "snow")));
  data(mutation("settings.setFxEffect", effect({layer()}, "mine")));
  // With an id, setFxEnabled turns off that one effect. Without an id, as in the next call, it
  // sets the master switch.
  data(mutation("settings.setFxEnabled", {{"id", "mine"}, {"enabled", false}}));
  data(mutation("settings.setFxEnabled", {{"enabled", false}}));
  json config = query("settings.getFxConfig");
  EXPECT_EQ(config["effects"].size(), 2u);
  EXPECT_EQ(config["disabled"], json({"mine"}));
  EXPECT_EQ(config["master"], false);

  // reverted is true for snow and false for mine. In both cases the stored record is gone
  // afterwards.
  EXPECT_EQ(data(mutation("settings.deleteFxEffect", {{"id", "snow"}}))["reverted"], true);
  EXPECT_EQ(data(mutation("settings.deleteFxEffect", {{"id", "mine"}}))["reverted"], false);
  EXPECT_TRUE(query("settings.getFxConfig")["effects"].empty());

  // A reset with scope all turns the master switch back on and empties the disabled list.
  data(mutation("settings.resetFx", {{"scope", "all"}}));
  config = query("settings.getFxConfig");
  EXPECT_EQ(config["master"], true);
  EXPECT_TRUE(config["disabled"].empty());
}

TEST_F(PetSettings, SwitchesTriggersAndHolidayTexts) {
  // The pet starts disabled in a new sandbox.
  EXPECT_EQ(query("settings.getPetEnabled")["enabled"], false);
  data(mutation("settings.togglePet", {{"enabled", true}}));
  EXPECT_EQ(query("settings.getPetEnabled")["enabled"], true);

  // windKph is accepted from 5 to 200 inclusive. The refused 201 leaves 200, the last accepted
  // value, in place.
  const std::pair<int, bool> winds[] = {{4, false}, {5, true}, {200, true}, {201, false}};
  for (const auto& [kph, accepted] : winds)
    EXPECT_EQ(mutation("settings.setWeatherConfig", {{"windKph", kph}}).contains("data"), accepted) << kph;
  EXPECT_EQ(query("settings.getWeatherConfig"),
            json({{"enabled", true}, {"windKph", 200}, {"windDefault", 35}}));

  // The provider is trimmed and lowercased before it is stored.
  data(mutation("settings.setChatProvider", {{"value", " MiniMax "}}));
  EXPECT_EQ(query("settings.getChatProvider")["value"], "minimax");

  // The holiday with an empty effect name is left out of the stored triggers.
  json holiday = {{"spring", "fireworks"}, {"national", ""}};
  EXPECT_EQ(
      data(mutation("settings.setFxTriggers", {{"holiday", holiday}, {"everyday", {"hearts"}}}))["cleared"],
      false);
  EXPECT_EQ(query("settings.getFxConfig")["triggers"],
            json({{"holiday", {{"spring", "fireworks"}}}, {"everyday", {"hearts"}}}));
  EXPECT_NE(error(mutation("settings.setFxTriggers", {{"holiday", {{"easter", "fireworks"}}}})), "");
  EXPECT_EQ(data(mutation("settings.setFxTriggers",
                          {{"holiday", json::object()}, {"everyday", json::array()}}))["cleared"],
            true);

  json lines = json::array();
  for (int i = 1; i <= 15; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("   ");
  EXPECT_EQ(data(mutation("settings.setHolidayCopy",
                          {{"key", "spring"}, {"zh", lines}, {"en", json::array()}}))["cleared"],
            false);
  json items = query("settings.getHolidayCopies")["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["zh"].size(), 12u);
  EXPECT_EQ(items[0]["zh"][11], "line 12");
  // Saving the key with an empty zh list clears its copy.
  EXPECT_EQ(data(mutation("settings.setHolidayCopy", {{"key", "spring"}, {"zh", json::array()}}))["cleared"],
            true);
  EXPECT_TRUE(query("settings.getHolidayCopies")["items"].empty());
}

TEST_F(PetSettings, FeedsAreReadAndABrokenOneIsReported) {
  // The list holds an ftp URL, an indented URL, a line that is not a URL, and four sandbox URLs.
  // Only the sandbox URLs qualify, and the fourth of them, /moved, falls past the limit of three.
  std::string text = "ftp://example.com/feed\n" + sut_.url("/sandbox/feeds/news.rss") + "\n  " +
                     sut_.url("/sandbox/feeds/news.atom") + "\nnot a url\n" +
                     sut_.url("/sandbox/feeds/broken.xml") + "\n" + sut_.url("/sandbox/feeds/moved");
  json saved = data(mutation("settings.setPetThinkRss", {{"value", text}}));
  ASSERT_EQ(saved["urls"].size(), 3u);  // the first three valid ones
  // The getter returns the saved URLs joined by newlines, so the ftp line, the bad line and the
  // indentation are gone.
  EXPECT_EQ(query("settings.getPetThinkRss")["value"], saved["urls"][0].get<std::string>() + "\n" +
                                                           saved["urls"][1].get<std::string>() + "\n" +
                                                           saved["urls"][2].get<std::string>());

  // Each saved feed is fetched and reported in saved order.
  json feeds = data(mutation("settings.checkPetThinkRss", json::object()))["feeds"];
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[0]["ok"], true);
  EXPECT_EQ(feeds[0]["title"], "Sandbox News");
  EXPECT_EQ(feeds[0]["items"][2]["title"], "City library opens a night reading room & café");
  EXPECT_EQ(feeds[1]["ok"], true);
  EXPECT_EQ(feeds[1]["items"][0], json({{"title", "Penguins spotted surfing off the southern coast"},
                                        {"link", "https://news.example.com/penguins"}}));
  // The broken feed gets its own error entry, while the two feeds before it are still read.
  EXPECT_EQ(feeds[2]["ok"], false);
  EXPECT_EQ(feeds[2]["error"], "not well-formed XML");
}

TEST(FeedClient, PrivateAddressesAreRefusedUnlessAllowed) {
  using namespace outside::feeds;
  // The list covers public IPv4 and IPv6 addresses, loopback, private ranges, link-local, shared
  // space, the unspecified address, unique-local IPv6, an IPv4-mapped loopback and a string that
  // is not an address.
  const std::pair<const char*, bool> addresses[] = {
      {"93.184.216.34", true},   {"127.0.0.1", false},      {"10.1.2.3", false},
      {"172.16.0.1", false},     {"192.168.1.1", false},    {"169.254.169.254", false},
      {"100.64.0.1", false},     {"0.0.0.0", false},        {"::1", false},
      {"fe80::1", false},        {"fd00::1", false},        {"::ffff:127.0.0.1", false},
      {"2606:4700::1111", true}, {"not an address", false},
  };
  for (const auto& [address, is_public] : addresses)
    EXPECT_EQ(is_public_address(address), is_public) << address;

  test::ServiceUnderTest sut;  // its news site is on loopback
  // A default FeedPolicy does not allow private addresses, so the loopback sandbox feed is refused
  // before anything is read.
  FeedReport refused = fetch_feed(sut.url("/sandbox/feeds/news.rss"), FeedPolicy{});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "127.0.0.1 resolves to a private address");
  EXPECT_FALSE(fetch_feed("file:///etc/passwd", FeedPolicy{}).ok);
  // A redirect is checked like the first address.
  EXPECT_TRUE(fetch_feed(sut.url("/sandbox/feeds/moved"), FeedPolicy{.allow_private = true}).ok);
}

// The DOCTYPE declares an external entity used as the channel title. Parsing must succeed and
// leave the title empty rather than fill it from a file. An HTML page is not a feed, so parsing it
// throws FeedError.
TEST(FeedParser, EntitiesAreNotExpanded) {
  const char* xxe = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<rss><channel><title>&secret;</title><item><title>a</title></item></channel></rss>)";
  auto feed = outside::feeds::parse_feed(xxe);
  EXPECT_EQ(feed.title, "");
  EXPECT_THROW(outside::feeds::parse_feed("<html><body>hi</body></html>"), outside::feeds::FeedError);
}

}  // namespace
}  // namespace morvik
