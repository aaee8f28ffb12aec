/*
 * Registers staff-only procedures for editing AI prompts and skills. Each handler bounds its
 * input, calls ai::Prompts or ai::Skills, and wraps a JSON reply in structured::Value. Prompts are
 * addressed by feature and locale, skills by slug. A skill's files are either text carried inline
 * or binary referenced by a url. Both upsertSkill and saveSkillFiles read file lists through one
 * parser, which takes its count cap from skills.limits().
 */
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

constexpr std::size_t kFeatureMax = 64;
constexpr std::size_t kPromptMax = 50'000;
constexpr std::size_t kSlugMax = 64;
// Caps a text file's content, a skill's instructions and the whole text given to importSkill
// alike.
constexpr std::size_t kFileMax = 2'000'000;

// Binary files answer their url, mime type and size but no content. Any other type is answered as
// "text" with its content.
json file_json(const ai::SkillFile& f) {
  if (f.type == "binary")
    return {{"path", f.path}, {"type", "binary"}, {"url", f.url}, {"mime", f.mime}, {"size", f.size}};
  return {{"path", f.path}, {"type", "text"}, {"content", f.content}};
}

// Type defaults to "text". A binary file must carry a url and no content is read for it. Any other
// file reads optional content, defaulting to "", and keeps its type string as sent.
std::vector<ai::SkillFile> files_of(const input::Input& in, std::size_t max_files) {
  std::vector<ai::SkillFile> files;
  for (const input::Input& item : in.list("files", max_files)) {
    ai::SkillFile f;
    f.path = item.text("path", 300);
    f.type = item.optional_text("type", 16).value_or("text");
    if (f.type == "binary")
      f.url = item.text("url", 300);
    else
      f.content = item.optional_text("content", kFileMax).value_or("");
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace

void add_prompts_procedures(rpc::ProcedureRegistry& registry, ai::Prompts& prompts, ai::Skills& skills) {
  registry.query("prompts.listPrompts", Access::Staff, [&prompts](const rpc::Call&) {
    json list = json::array();
    for (const ai::Prompt& p : prompts.list())
      list.push_back({{"feature", p.feature},
                      {"group", p.group},
                      {"labelZh", p.label_zh},
                      {"labelEn", p.label_en},
                      {"content", p.content},
                      {"contentEn", p.content_en},
                      {"isDefault", p.is_default},
                      {"isDefaultEn", p.is_default_en}});
    return structured::Value(list);
  });

  registry.mutation("prompts.setPrompt", Access::Staff, [&prompts](const rpc::Call& call) {
    // A missing content is stored as an empty string. Locale is read as text of up to 8
    // characters.
    prompts.set(call.input.text("feature", kFeatureMax), call.input.text("locale", 8),
                call.input.optional_text("content", kPromptMax).value_or(""));
    return structured::Value(json{{"ok", true}});
  });

  // Hands the feature and locale to prompts.reset.
  registry.mutation("prompts.resetPrompt", Access::Staff, [&prompts](const rpc::Call& call) {
    prompts.reset(call.input.text("feature", kFeatureMax), call.input.text("locale", 8));
    return structured::Value(json{{"ok", true}});
  });

  registry.query("prompts.listSkills", Access::Staff, [&skills](const rpc::Call&) {
    json list = json::array();
    for (const ai::SkillSummary& s : skills.list())
      list.push_back(
          {{"slug", s.slug}, {"name", s.name}, {"description", s.description}, {"updatedAt", s.updated_at}});
    return structured::Value(list);
  });

  registry.query("prompts.getSkill", Access::Staff, [&skills](const rpc::Call& call) {
    ai::Skill skill = skills.get(call.input.text("slug", kSlugMax));
    json files = json::array();
    for (const ai::SkillFile& f : skill.files) files.push_back(file_json(f));
    return structured::Value(json{{"slug", skill.slug},
                                  {"name", skill.name},
                                  {"description", skill.description},
                                  {"instructions", skill.instructions},
                                  {"files", files},
                                  {"updatedAt", skill.updated_at}});
  });

  registry.mutation("prompts.upsertSkill", Access::Staff, [&skills](const rpc::Call& call) {
    const input::Input& in = call.input;
    std::optional<std::vector<ai::SkillFile>> files;
    // Files are read only when the member is present, so an absent member passes nullopt to
    // upsert, while an empty list passes an empty vector.
    if (in.find("files")) files = files_of(in, skills.limits().max_files);
    // Slug is optional on the way in. The reply carries the slug that upsert returns.
    std::string slug = skills.upsert(in.optional_text("slug", kSlugMax), in.text("name", 200),
                                     in.optional_text("description", 2000).value_or(""),
                                     in.optional_text("instructions", kFileMax), files);
    return structured::Value(json{{"slug", slug}});
  });

  registry.mutation("prompts.deleteSkill", Access::Staff, [&skills](const rpc::Call& call) {
    skills.remove(call.input.text("slug", kSlugMax));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("prompts.importSkill", Access::Staff, [&skills](const rpc::Call& call) {
    // Hands the raw text to import_text and answers the slug it returns.
    return structured::Value(json{{"slug", skills.import_text(call.input.text("text", kFileMax))}});
  });

  registry.mutation("prompts.saveSkillFiles", Access::Staff, [&skills](const rpc::Call& call) {
    const input::Input& in = call.input;
    // Unlike upsertSkill, the file list is always read here and passed as a full vector.
    skills.save_files(in.text("slug", kSlugMax), in.text("name", 200),
                      in.optional_text("description", 2000).value_or(""),
                      files_of(in, skills.limits().max_files));
    return structured::Value(json{{"ok", true}});
  });
}

}  // namespace morvik::procedures
