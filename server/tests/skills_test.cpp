// Skills and prompts of the console: archives and links that must not get
// in, and the staff-only endpoints over the real service.
#include "ai/skills.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>

#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "outside/web/link_fetch.hpp"
#include "shop/refusal.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

// When link is set, the entry is marked as a Unix symlink and content is read as its target.
struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

// A ZIP archive of the entries, made by libzip as any packer would.
std::string make_zip(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // An in-memory source that starts empty. The extra reference taken next keeps it alive after
  // zip_close, which would otherwise free it, so the written bytes can be read back.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const Entry& e : entries) {
    // libzip neither copies nor frees this buffer, and reads it only at zip_close. The entries
    // must therefore stay alive until then, which holds because they are borrowed for the whole
    // call.
    zip_source_t* data = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << e.name;
    // The upper 16 bits of Unix external attributes hold the file mode. S_IFLNK | 0777 marks the
    // entry as a symbolic link.
    if (e.link)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  // zip_close is the moment the archive is actually written into the buffer.
  EXPECT_EQ(zip_close(archive), 0);
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(buffer);
  zip_source_read(buffer, bytes.data(), stat.size);
  zip_source_close(buffer);
  // Drops the reference taken by zip_source_keep, freeing the buffer.
  zip_source_free(buffer);
  return bytes;
}

// Rewrites every declared uncompressed size in the archive, as a crafted bomb does.
std::string understate_sizes(std::string zip, std::uint32_t size) {
  // Writes size little-endian into four bytes: 10 becomes 0A 00 00 00.
  auto put = [&zip, size](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // Local file headers begin with PK\x03\x04 and hold the uncompressed size at offset 22. The
  // search resumes 4 bytes on so it does not find the same signature again.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4))
    put(at + 22);
  // Central directory entries begin with PK\x01\x02 and hold the uncompressed size at offset 24.
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4))
    put(at + 24);
  return zip;
}

// The front matter gives name and description. What follows the closing --- becomes the skill's
// instructions, which the service test expects as "\nSteps.\n".
const std::string kSkillMd =
    "---\nname: Refund helper\ndescription: When a buyer asks for a refund\n---\n\nSteps.\n";

TEST(SkillArchive, ReadsAPackageAndRefusesWhatMustNotGetIn) {
  ai::SkillLimits limits;
  // These limits set the boundaries below. Four files exceed 3. 70 KiB exceeds the 64 KiB per-file
  // limit. Two 60 KiB files plus SKILL.md pass each per-file check but exceed 100 KiB in total.
  limits.max_files = 3;
  limits.max_file_bytes = 64 * 1024;
  limits.max_total_bytes = 100 * 1024;

  ai::SkillPackage package = ai::read_skill_zip(
      make_zip({{"refund/SKILL.md", kSkillMd}, {"refund/docs/policy.md", "Fourteen days."}}), limits);
  EXPECT_EQ(package.name, "Refund helper");
  EXPECT_EQ(package.description, "When a buyer asks for a refund");
  ASSERT_EQ(package.files.size(), 2u);
  // The common top folder "refund/" is stripped from every path.
  EXPECT_EQ(package.files[0].path, "SKILL.md");  // the wrapping folder is dropped
  EXPECT_EQ(package.files[1].path, "docs/policy.md");

  // 200 KiB of zeros is over both the per-file and the total limit once the real bytes are
  // counted, even though understate_sizes declares only 10.
  const std::string zeros(200 * 1024, '\0');
  const std::string spaces(60 * 1024, ' ');
  struct Case {
    const char* name;
    std::string archive;
    const char* message_part;
  } cases[] = {
      {"not a zip", "PK but not really an archive", "不是有效的 ZIP"},
      {"empty body", "", "不是有效的 ZIP"},
      {"climbs out", make_zip({{"SKILL.md", kSkillMd}, {"../../etc/cron.d/x", "x"}}), "路径不安全"},
      {"climbs inside", make_zip({{"SKILL.md", kSkillMd}, {"docs/../../x", "x"}}), "路径不安全"},
      {"absolute", make_zip({{"SKILL.md", kSkillMd}, {"/etc/passwd", "x"}}), "路径不安全"},
      {"drive letter", make_zip({{"SKILL.md", kSkillMd}, {"C:\\x.md", "x"}}), "路径不安全"},
      {"symlink", make_zip({{"SKILL.md", kSkillMd}, {"docs/key", "/etc/shadow", true}}), "链接"},
      {"too many files", make_zip({{"SKILL.md", kSkillMd}, {"a", "a"}, {"b", "b"}, {"c", "c"}}), "文件太多"},
      {"one file too large", make_zip({{"SKILL.md", kSkillMd}, {"big.md", std::string(70 * 1024, 'a')}}),
       "文件太大"},
      {"too much in all", make_zip({{"SKILL.md", kSkillMd}, {"a.md", spaces}, {"b.md", spaces}}), "内容太大"},
      {"sizes understated", understate_sizes(make_zip({{"SKILL.md", kSkillMd}, {"bomb.md", zeros}}), 10), ""},
      {"not text", make_zip({{"SKILL.md", kSkillMd}, {"logo.png", std::string("\x89PNG\0\0\xff", 7)}}),
       "必须是文本"},
      {"not utf-8", make_zip({{"SKILL.md", kSkillMd}, {"latin1.md", "caf\xe9"}}), "必须是文本"},
      {"no SKILL.md", make_zip({{"README.md", "hello"}}), "缺少 SKILL.md"},
  };
  // Each case must throw shop::Refusal. No throw records a failure, and any other exception
  // escapes and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ai::read_skill_zip(c.archive, limits);
      ADD_FAILURE() << "accepted";
    } catch (const shop::Refusal& refusal) {
      // The bomb case's empty message_part is found at position 0, so any refusal satisfies it.
      EXPECT_NE(std::string(refusal.what()).find(c.message_part), std::string::npos) << refusal.what();
    }
  }
}

TEST(LinkFetch, RefusesOtherSchemesAndAddressesOfThisMachineOrNetwork) {
  const outside::web::LinkLimits limits;
  struct Case {
    const char* url;
    const char* message_part;
  } cases[] = {
      {"ftp://example.com/skill.zip", "只能导入 http 或 https"},
      {"file:///etc/passwd", "只能导入 http 或 https"},
      {"gopher://127.0.0.1:70/", "只能导入 http 或 https"},
      {"not a link", "链接无效"},
      {"http://127.0.0.1:1/SKILL.md", "本机或内网"},
      {"http://localhost/SKILL.md", "本机或内网"},
      {"http://[::1]/SKILL.md", "本机或内网"},
      {"http://[::ffff:127.0.0.1]/", "本机或内网"},
      {"http://10.1.2.3/", "本机或内网"},
      {"http://169.254.169.254/latest/meta-data", "本机或内网"},
      {"https://192.168.1.1/", "本机或内网"},
      {"http://0.0.0.0:8787/", "本机或内网"},
      {"http://2130706433/", "本机或内网"},  // 127.0.0.1 as one number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      outside::web::fetch_link(c.url, limits);
      ADD_FAILURE() << "fetched";
    } catch (const shop::Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message_part), std::string::npos) << refusal.what();
    }
  }

  const std::pair<const char*, bool> addresses[] = {
      {"8.8.8.8", true},     {"172.32.0.1", true},  {"2606:4700::1111", true}, {"172.31.255.1", false},
      {"100.64.0.1", false}, {"198.18.0.1", false}, {"224.0.0.1", false},      {"fd00::1", false},
      {"fe80::1", false},    {"::", false},         {"64:ff9b::a00:1", false}, {"not an address", false},
  };
  for (const auto& [address, is_public] : addresses)
    EXPECT_EQ(outside::web::is_public_address(address), is_public) << address;
}

class SkillsService : public ::testing::Test {
 protected:
  // Points the sandbox service's static directory at the temporary site, so files written by
  // publish are served by the service itself at its own address.
  static service::ServiceConfig config(const test::TempDir& site) {
    service::ServiceConfig c = test::ServiceUnderTest::sandbox();
    c.static_dir = site.path();
    return c;
  }
  // site_ is declared before sut_, so it is built first and config(site_) sees a real path.
  // Reordering these fields would break that.
  SkillsService() : sut_(config(site_)) { sut_.sign_in_staff("boss@example.com"); }

  // Records a failure and returns a null JSON value when the reply has no "data" member.
  json data(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  std::string error(const json& reply) {
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    return reply.contains("error") ? reply["error"].value("message", "") : "";
  }
  test::Reply post(const std::string& path, const json& body) {
    return client_.post_json(sut_.url(path), body, {sut_.authorization()});
  }
  // Sends the bytes unchanged as application/octet-stream with the staff token.
  test::Reply post_bytes(const std::string& path, std::string bytes) {
    return client_.fetch(
        sut_.url(path),
        {"POST", std::move(bytes), {sut_.authorization(), "Content-Type: application/octet-stream"}});
  }
  // Writes into the served directory. The bytes are visible at sut_.url("/" + name).
  void publish(const std::string& name, const std::string& bytes) {
    std::ofstream(site_.path() / name, std::ios::binary) << bytes;
  }

  test::TempDir site_;
  test::ServiceUnderTest sut_;
  test::HttpClient client_;
};

TEST_F(SkillsService, AZipImportBecomesASkillWhoseFilesAndAssetsStayWithIt) {
  test::Reply reply = post_bytes("/api/admin/skill-import-zip",
                                 make_zip({{"SKILL.md", kSkillMd}, {"docs/policy.md", "Fourteen days."}}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  json package = reply.json();
  EXPECT_EQ(package["name"], "Refund helper");
  json files = package["files"];
  ASSERT_EQ(files.size(), 2u);

  // Refused archives store nothing and say why.
  test::Reply bad =
      post_bytes("/api/admin/skill-import-zip", make_zip({{"../x", "x"}, {"SKILL.md", kSkillMd}}));
  // The upload endpoint reports errors as a plain "error" string, unlike mutations, whose error is
  // an object with a message.
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.json().value("error", "").find("路径不安全"), std::string::npos);

  // The slug is derived from the name: "Refund helper" becomes "refund-helper".
  std::string slug =
      data(sut_.mutation("prompts.upsertSkill", Value(json{{"name", package["name"]},
                                                           {"description", package["description"]},
                                                           {"files", files}})))["slug"];
  EXPECT_EQ(slug, "refund-helper");
  json skill = data(sut_.query("prompts.getSkill", Value(json{{"slug", slug}})));
  EXPECT_EQ(skill["instructions"], "\nSteps.\n");
  EXPECT_EQ(skill["files"].size(), 2u);

  // An uploaded file is kept as bytes and fetched by staff only.
  const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
  // %2F decodes to "/", so the asset is stored under the path img/logo.png.
  test::Reply asset = post_bytes("/api/admin/skill-asset?slug=" + slug + "&path=img%2Flogo.png", png);
  ASSERT_EQ(asset.status, 200) << asset.body;
  std::string url = asset.json()["url"];
  EXPECT_EQ(asset.json()["mime"], "image/png");
  files = skill["files"];
  // The size of 10 matches the uploaded png's length. The url is the one the upload returned,
  // which ties the file to this skill.
  files.push_back(
      {{"path", "img/logo.png"}, {"type", "binary"}, {"url", url}, {"mime", "image/png"}, {"size", 10}});
  data(sut_.mutation(
      "prompts.saveSkillFiles",
      Value(json{{"slug", slug}, {"name", "Refund helper"}, {"description", ""}, {"files", files}})));
  skill = data(sut_.query("prompts.getSkill", Value(json{{"slug", slug}})));
  ASSERT_EQ(skill["files"].size(), 3u);
  EXPECT_EQ(skill["files"][2]["type"], "binary");
  EXPECT_EQ(skill["files"][2]["size"], 10);
  test::Reply fetched = client_.fetch(sut_.url(url), {"GET", "", {sut_.authorization()}});
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, png);
  // The same URL without the staff token must be refused.
  EXPECT_EQ(client_.get(sut_.url(url)).status, 401);

  // Another skill cannot take this one's file, and SKILL.md cannot go.
  std::string other = data(sut_.mutation("prompts.importSkill", Value(json{{"text", kSkillMd}})))["slug"];
  EXPECT_EQ(other, "refund-helper-2");
  // Refers to the first skill's asset URL, which must not be attached to another skill.
  json foreign = json::array(
      {{{"path", "SKILL.md"}, {"content", kSkillMd}}, {{"path", "x.png"}, {"type", "binary"}, {"url", url}}});
  EXPECT_NE(error(sut_.mutation("prompts.saveSkillFiles",
                                Value(json{{"slug", other}, {"name", "x"}, {"files", foreign}})))
                .find("不属于此 skill"),
            std::string::npos);
  EXPECT_NE(error(sut_.mutation("prompts.saveSkillFiles",
                                Value(json{{"slug", other}, {"name", "x"}, {"files", json::array()}})))
                .find("缺少 SKILL.md"),
            std::string::npos);
  // Both refused saves left the second skill untouched, with its single SKILL.md.
  EXPECT_EQ(data(sut_.query("prompts.getSkill", Value(json{{"slug", other}})))["files"].size(), 1u);

  // Deleting a skill also removes its uploaded assets, so the URL now gives 404.
  data(sut_.mutation("prompts.deleteSkill", Value(json{{"slug", slug}})));
  EXPECT_EQ(client_.fetch(sut_.url(url), {"GET", "", {sut_.authorization()}}).status, 404);
  EXPECT_EQ(data(sut_.query("prompts.listSkills", Value::object())).size(), 1u);
}

TEST_F(SkillsService, ALinkToThisMachineIsRefusedUntilTheSettingAllowsIt) {
  publish("SKILL.md", kSkillMd);
  publish("skill.zip", make_zip({{"SKILL.md", kSkillMd}, {"docs/a.md", "A"}}));
  publish("photo.bin", std::string("\0\x01\x02", 3));

  // Refused while skill_import_allow_private is unset, because the service's own address is on
  // this machine.
  test::Reply refused = post("/api/admin/skill-import-url", {{"url", sut_.url("/SKILL.md")}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.json().value("error", "").find("本机或内网"), std::string::npos);

  data(sut_.mutation("settings.set", Value(json{{"key", "skill_import_allow_private"}, {"value", "true"}})));
  test::Reply text = post("/api/admin/skill-import-url", {{"url", sut_.url("/SKILL.md")}});
  ASSERT_EQ(text.status, 200) << text.body;
  EXPECT_EQ(text.json()["name"], "Refund helper");
  EXPECT_EQ(text.json()["files"].size(), 1u);
  // A ZIP fetched by link is unpacked the same way as an uploaded one.
  test::Reply zip = post("/api/admin/skill-import-url", {{"url", sut_.url("/skill.zip")}});
  ASSERT_EQ(zip.status, 200) << zip.body;
  EXPECT_EQ(zip.json()["files"].size(), 2u);
  // Content that is neither SKILL.md text nor a ZIP is refused.
  test::Reply binary = post("/api/admin/skill-import-url", {{"url", sut_.url("/photo.bin")}});
  EXPECT_EQ(binary.status, 400);
  // Imports only return a package. Nothing is stored until a skill is saved, as in the previous
  // test.
  EXPECT_EQ(data(sut_.query("prompts.listSkills", Value::object())).size(), 0u);
}

TEST_F(SkillsService, PromptsTranslateAndPictureTranslationKeepsItsKeyToItself) {
  // Content made only of whitespace counts as empty.
  EXPECT_EQ(error(sut_.mutation("prompts.setPrompt",
                                Value(json{{"feature", "support"}, {"locale", "zh"}, {"content", "  \n"}}))),
            "提示词不能为空");
  test::Reply translated = post("/api/admin/translate-prompt", {{"text", "你好"}, {"target", "en"}});
  ASSERT_EQ(translated.status, 200) << translated.body;
  EXPECT_FALSE(translated.json().value("translated", "").empty());
  test::Reply draft = post("/api/admin/skill-draft", {{"description", "Refunds"}});
  ASSERT_EQ(draft.status, 200) << draft.body;
  EXPECT_FALSE(draft.json().value("skillMd", "").empty());

  json config = client_.fetch(sut_.url("/api/admin/imgtrans"), {"GET", "", {sut_.authorization()}}).json();
  EXPECT_EQ(config["hasKey"], false);
  // The key is sent with surrounding spaces, which the service trims before storing.
  test::Reply saved = post("/api/admin/imgtrans", {{"enabled", true},
                                                   {"region", "cn"},
                                                   {"detectModel", "d"},
                                                   {"editModel", "e"},
                                                   {"dryRun", true},
                                                   {"apiKey", "  sk-dashscope-secret-1234  "}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["hasKey"], true);
  // The mask keeps the "sk-" prefix and the last four characters.
  EXPECT_EQ(saved.json()["keyMask"], "sk-****1234");
  EXPECT_EQ(saved.json()["region"], "cn");
  // The reply must never echo the middle part of the key.
  EXPECT_EQ(saved.body.find("secret"), std::string::npos);
  EXPECT_EQ(*sut_.service().secrets().get("imgtrans_api_key"), "sk-dashscope-secret-1234");
  // Saving without a key keeps the stored one.
  EXPECT_EQ(post("/api/admin/imgtrans", {{"enabled", false}, {"region", "intl"}}).json()["hasKey"], true);

  // None of it without a staff token.
  for (const char* path :
       {"/api/admin/translate-prompt", "/api/admin/imgtrans", "/api/admin/skill-draft",
        "/api/admin/skill-import-url", "/api/admin/skill-import-zip", "/api/admin/skill-asset"})
    EXPECT_EQ(client_.post_json(sut_.url(path), json::object()).status, 401) << path;
}

TEST_F(SkillsService, ASandboxProviderAddedByStaffAnswersWithTheKeyTheyTyped) {
  // A relative baseURL under /sandbox points the provider at the service's own sandbox.
  Value fields = Value(json{{"name", "Mine"},
                            {"baseURL", "/sandbox/ai/v1"},
                            {"models", {"sandbox-mine"}},
                            {"format", "openai"},
                            {"currency", "$"},
                            {"priority", 0},
                            {"enabled", true},
                            {"maxFailures", 3},
                            {"cooldownSeconds", 60},
                            {"apiKey", "sk-typed-by-staff"}});
  data(sut_.mutation("settings.addProvider", fields));
  // Routes the translate feature to the "Mine" provider just added.
  data(sut_.mutation(
      "settings.setModuleConfig",
      Value(json{{"config", {{"translate", {{"provider", "Mine"}, {"thinking", "follow"}}}}}})));
  test::Reply translated = post("/api/admin/translate-prompt", {{"text", "你好"}, {"target", "en"}});
  ASSERT_EQ(translated.status, 200) << translated.body;
  // logs[0] is expected to be the translate-prompt call just made.
  json logs = data(sut_.query("settings.getUsageHistory", Value(json{{"page", 0}, {"limit", 20}})))["logs"];
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0]["model"], "sandbox-mine");
  EXPECT_EQ(logs[0]["source"], "prompt_translate");
  EXPECT_EQ(logs[0]["status"], 1);
}

}  // namespace
}  // namespace morvik
