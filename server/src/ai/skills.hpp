// Skill packages the staff assistant can use: a name, a description and a
// SKILL.md instruction file plus further files, stored per skill. Text files
// are kept as text; binary files (uploaded assets) as bytes of their own,
// named by the address they are fetched from. Refusals carry the console's
// wording; a refused change stores nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::ai {

inline constexpr std::string_view kSkillMain = "SKILL.md";
inline constexpr std::string_view kSkillAssetPath = "/api/admin/skill-asset";

struct SkillLimits {
  std::size_t max_files = 200;
  std::size_t max_file_bytes = 1 << 20;   // one text file
  std::size_t max_total_bytes = 8 << 20;  // all files together, uncompressed
  std::size_t max_asset_bytes = 8 << 20;
};

struct SkillFile {
  std::string path;  // relative, "/"-separated
  std::string type;  // "text" or "binary"
  std::string content;
  // Binary files: where the bytes are fetched, their type and size.
  std::string url;
  std::string mime;
  std::int64_t size = 0;
};

struct SkillSummary {
  std::string slug, name, description;
  std::int64_t updated_at = 0;
};

struct Skill {
  std::string slug, name, description;
  std::string instructions;  // SKILL.md without its front matter
  std::vector<SkillFile> files;
  std::int64_t updated_at = 0;
};

// What an import found, before anything is stored.
struct SkillPackage {
  std::string name, description;
  std::vector<SkillFile> files;
};

struct SkillAsset {
  std::string mime;
  std::string bytes;
};

// "a/./b", "a\\b", " a / b " -> "a/b"; empty when nothing is left. Leading
// "/" and ".." segments are dropped, so the result never leaves the skill.
std::string normalise_skill_path(std::string_view path);

// The name and description of a SKILL.md's front matter ("---" lines with
// "name:" and "description:"), and the text after it.
struct SkillText {
  std::string name, description, body;
};
SkillText parse_skill_md(std::string_view text);
std::string render_skill_md(std::string_view name, std::string_view description, std::string_view body);

// Text a skill file may hold: valid UTF-8 without NUL bytes.
bool is_text_file(std::string_view bytes);

// A package from an archive's bytes. Refused: not a ZIP archive, a path that
// climbs out or is absolute, a link, a file that is not text, more files or
// bytes than the limits (declared or found while unpacking), no SKILL.md.
SkillPackage read_skill_zip(std::string_view archive, const SkillLimits& limits = {});
// A package from a SKILL.md text alone.
SkillPackage read_skill_text(std::string_view text, const SkillLimits& limits = {});

class Skills {
 public:
  explicit Skills(store::Database& db, SkillLimits limits = {}) : db_(db), limits_(limits) {}

  const SkillLimits& limits() const { return limits_; }

  std::vector<SkillSummary> list() const;
  Skill get(std::string_view slug) const;
  // Creates (no slug) or updates a skill. With instructions, SKILL.md is
  // rewritten and the other files stay; with files, they replace the old ones.
  // Returns the slug.
  std::string upsert(const std::optional<std::string>& slug, std::string_view name,
                     std::string_view description, const std::optional<std::string>& instructions,
                     const std::optional<std::vector<SkillFile>>& files);
  void remove(std::string_view slug);
  // A whole SKILL.md with front matter becomes a new skill; returns its slug.
  std::string import_text(std::string_view text);
  void save_files(std::string_view slug, std::string_view name, std::string_view description,
                  const std::vector<SkillFile>& files);

  // Stores an uploaded file's bytes for the skill; the returned file is its
  // binary entry (not yet among the skill's files).
  SkillFile put_asset(std::string_view slug, std::string_view path, std::string_view bytes);
  std::optional<SkillAsset> asset(std::int64_t id) const;

 private:
  std::vector<SkillFile> checked(const std::vector<SkillFile>& files, std::string_view slug) const;

  store::Database& db_;
  SkillLimits limits_;
};

}  // namespace morvik::ai
