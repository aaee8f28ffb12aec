/*
 * Turns skill packages, given as a SKILL.md text or a ZIP archive, into checked lists of files and
 * stores them in three tables: ai_skills for name and description, ai_skill_files for one row per
 * path holding either text or an asset id, and ai_skill_assets for uploaded bytes. Imports go
 * read_skill_zip or read_skill_text, then package_of, then upsert. Edits from the console go
 * through checked() before upsert, which writes every file row again in write_files. Binary files
 * come from put_asset first, which stores the bytes and returns an address; a later save naming
 * that address links it, and write_files deletes assets left unnamed for more than a day.
 */
#include "ai/skills.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/text.hpp"

namespace morvik::ai {

using shop::Reason;
using shop::Refusal;
using store::Connection;

namespace {

constexpr auto zh = shop::Locale::zh;
constexpr shop::Wording kNotZip{"不是有效的 ZIP 压缩包", "This is not a ZIP archive"};
constexpr shop::Wording kBrokenZip{"压缩包已损坏:{path}", "The archive is damaged: {path}"};
constexpr shop::Wording kClimbs{"压缩包内的路径不安全:{path}", "Unsafe path in the archive: {path}"};
constexpr shop::Wording kLink{"压缩包内不能有链接:{path}", "The archive must not hold links: {path}"};
constexpr shop::Wording kNotText{"Skill 文件必须是文本:{path}", "A skill file must be text: {path}"};
constexpr shop::Wording kTooManyFiles{"文件太多(最多 {max} 个)", "Too many files (at most {max})"};
constexpr shop::Wording kTooLarge{"文件太大:{path}", "File too large: {path}"};
constexpr shop::Wording kTooLargeTotal{"内容太大(解压后最多 {max} MB)",
                                       "Too much content (at most {max} MB unpacked)"};
constexpr shop::Wording kNoMain{"缺少 SKILL.md", "SKILL.md is missing"};
constexpr shop::Wording kNeedName{"名称不能为空", "The name must not be empty"};
constexpr shop::Wording kBadPath{"文件路径无效:{path}", "Invalid file path: {path}"};
constexpr shop::Wording kDuplicate{"文件重复:{path}", "Duplicate file: {path}"};
constexpr shop::Wording kUnknownSkill{"没有这个 skill:{slug}", "No such skill: {slug}"};
constexpr shop::Wording kUnknownAsset{"文件不属于此 skill:{path}",
                                      "The file does not belong to this skill: {path}"};
constexpr shop::Wording kEmptyText{"SKILL.md 文本不能为空", "The SKILL.md text must not be empty"};

// Every refusal built here has Reason::invalid and Chinese wording; callers throw the returned
// value.
Refusal refused(const shop::Wording& wording, shop::Wording::Args args = {}) {
  return Refusal(Reason::invalid, wording.in(zh, args));
}

SkillFile text_file(std::string path, std::string content) {
  SkillFile file;
  file.path = std::move(path);
  file.type = "text";
  file.content = std::move(content);
  return file;
}

bool is_dot_or_empty(std::string_view segment) {
  return segment.empty() || segment == ".";
}

// Splits at "/" after turning back-slashes into slashes.
std::vector<std::string> segments_of(std::string_view path) {
  std::string unified(path);
  std::replace(unified.begin(), unified.end(), '\\', '/');
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= bound yields a final empty segment after a trailing slash, e.g. "a/b/" gives "a", "b",
  // "", and "" gives one empty segment; each segment is trimmed, and callers drop the empty ones.
  while (start <= unified.size()) {
    std::size_t end = unified.find('/', start);
    if (end == std::string::npos) end = unified.size();
    parts.emplace_back(util::trim(std::string_view(unified).substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts) {
  std::string path;
  // Joins with "/" between parts; an empty vector gives "".
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

// An archive member's name as written: refused when it is absolute or climbs.
std::string safe_member_path(std::string_view name) {
  const std::string shown(name.substr(0, 200));
  // Absolute forms are refused: a leading slash or back-slash, or any name whose second character
  // is a colon, as in "C:x".
  if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
    throw refused(kClimbs, {{"path", shown}});
  std::vector<std::string> kept;
  for (const std::string& part : segments_of(name)) {
    // A ".." segment is refused rather than dropped, unlike normalise_skill_path, so "a/../b" is
    // refused here.
    if (part == "..") throw refused(kClimbs, {{"path", shown}});
    if (!is_dot_or_empty(part)) kept.push_back(part);
  }
  // Can be empty, e.g. for "./"; callers treat that as a folder or refuse it.
  return join(kept);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the continuation count: 0xxxxxxx none, 110xxxxx one, 1110xxxx two,
    // 11110xxx three; a stray continuation byte or a 0xF8 and higher lead gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Leads 0xC0 and 0xC1 can only encode overlong forms, and leads above 0xF4 lie beyond
    // U+10FFFF.
    if (extra < 0 || (extra == 1 && c < 0xC2) || (extra == 3 && c > 0xF4)) return false;
    // Refuses a sequence cut off by the end of the text.
    if (extra > 0 && i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    if (extra == 2) {
      auto c1 = static_cast<unsigned char>(text[i + 1]);
      // After 0xE0 a second byte below 0xA0 is overlong; after 0xED one above 0x9F would encode a
      // surrogate (U+D800 to U+DFFF).
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return false;
    }
    if (extra == 3) {
      auto c1 = static_cast<unsigned char>(text[i + 1]);
      // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one above 0x8F passes
      // U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
    }
    i += 1 + extra;
  }
  return true;
}

std::string trim_quotes(std::string_view value) {
  value = util::trim(value);
  // Strips quotes only when the first and last characters are the same quote, so 'a" is kept
  // whole.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Files found in an archive that all sit in one folder move up out of it,
// as archives of a folder usually are.
void strip_common_folder(std::vector<SkillFile>& files) {
  // The prefix is the first file's first segment including the slash, and only one level moves up:
  // "pkg/SKILL.md" and "pkg/x/y.txt" become "SKILL.md" and "x/y.txt". A single file outside the
  // folder leaves every path unchanged.
  if (files.empty()) return;
  std::string_view first = files.front().path;
  auto slash = first.find('/');
  if (slash == std::string_view::npos) return;
  const std::string prefix(first.substr(0, slash + 1));
  for (const SkillFile& f : files)
    if (!f.path.starts_with(prefix)) return;
  for (SkillFile& f : files) f.path.erase(0, prefix.size());
}

// SKILL.md must sit at the root under exactly that case-sensitive name; name and description come
// from its front matter and are empty when it has none. Files are returned sorted by path.
SkillPackage package_of(std::vector<SkillFile> files) {
  auto main =
      std::find_if(files.begin(), files.end(), [](const SkillFile& f) { return f.path == kSkillMain; });
  if (main == files.end()) throw refused(kNoMain);
  SkillText parsed = parse_skill_md(main->content);
  std::sort(files.begin(), files.end(),
            [](const SkillFile& a, const SkillFile& b) { return a.path < b.path; });
  return {parsed.name, parsed.description, std::move(files)};
}

// Deleters for unique_ptr; zip_discard closes the archive without writing anything back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// ASCII letters and digits are lowercased, each run of other bytes becomes one dash, and no dash
// leads or trails: "My Skill! v2" gives "my-skill-v2", while a name with no ASCII letters or
// digits gives "skill". At most 48 characters are kept.
std::string slug_base(std::string_view name) {
  std::string slug;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80)
      slug += static_cast<char>(std::tolower(u));
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.size() > 48) slug.resize(48);
  return slug.empty() ? "skill" : slug;
}

// Takes the text after the last dot, lowercased, so "Logo.PNG" gives image/png; no dot or an
// unlisted extension gives application/octet-stream.
std::string mime_of(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> by_extension = {
      {"png", "image/png"},         {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},     {"svg", "image/svg+xml"},
      {"pdf", "application/pdf"},   {"zip", "application/zip"}, {"json", "application/json"},
      {"txt", "text/plain"},        {"md", "text/markdown"},    {"csv", "text/csv"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},        {"mp3", "audio/mpeg"},
      {"wasm", "application/wasm"},
  };
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = by_extension.find(ext);
  return it == by_extension.end() ? "application/octet-stream" : it->second;
}

std::string asset_url(std::int64_t id) {
  return std::string(kSkillAssetPath) + "/" + std::to_string(id);
}

// Inverse of asset_url: "/api/admin/skill-asset/42" gives 42. At most 18 digits are accepted so
// the value fits in an int64 without overflow; signs, extra segments or an empty id give nullopt.
std::optional<std::int64_t> asset_id_of(std::string_view url) {
  const std::string prefix = std::string(kSkillAssetPath) + "/";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view digits = url.substr(prefix.size());
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

bool skill_exists(Connection& c, std::string_view slug) {
  auto stmt = c.prepare("SELECT 1 FROM ai_skills WHERE slug = ?1");
  stmt.bind(1, slug);
  return stmt.step();
}

// Replaces every file row of the slug. A binary file is stored by the asset id parsed from its
// address, which checked() or read_files guarantee is parseable. Assets no file names any more are
// then deleted, but only after 24 hours (86,400,000 ms), so bytes from put_asset that are not
// saved yet survive.
void write_files(Connection& c, std::string_view slug, const std::vector<SkillFile>& files) {
  c.prepare("DELETE FROM ai_skill_files WHERE slug = ?1").bind(1, slug).run();
  for (const SkillFile& f : files) {
    auto stmt =
        c.prepare("INSERT INTO ai_skill_files (slug, path, content, asset_id) VALUES (?1, ?2, ?3, ?4)");
    stmt.bind(1, slug).bind(2, f.path);
    if (f.type == "binary")
      stmt.bind(3, nullptr).bind(4, *asset_id_of(f.url));
    else
      stmt.bind(3, f.content).bind(4, nullptr);
    stmt.run();
  }
  // Uploaded files no longer named by any file go.
  c.prepare(
       "DELETE FROM ai_skill_assets WHERE slug = ?1 AND id NOT IN "
       "(SELECT asset_id FROM ai_skill_files WHERE slug = ?1 AND asset_id IS NOT NULL) "
       "AND created_at < ?2")
      .bind(1, slug)
      .bind(2, store::now_ms() - 24 * 3600 * 1000)
      .run();
}

// The LEFT JOIN turns rows with an asset into binary entries carrying address, MIME type and byte
// length but no content; rows without one are text. Ordered by path.
std::vector<SkillFile> read_files(Connection& c, std::string_view slug) {
  std::vector<SkillFile> files;
  auto stmt = c.prepare(
      "SELECT f.path, f.content, a.id, a.mime, length(a.data) FROM ai_skill_files f "
      "LEFT JOIN ai_skill_assets a ON a.id = f.asset_id WHERE f.slug = ?1 ORDER BY f.path");
  stmt.bind(1, slug);
  while (stmt.step()) {
    SkillFile f;
    f.path = stmt.text(0);
    if (stmt.is_null(2)) {
      f.type = "text";
      f.content = stmt.text(1);
    } else {
      f.type = "binary";
      f.url = asset_url(stmt.integer(2));
      f.mime = stmt.text(3);
      f.size = stmt.integer(4);
    }
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace

// Drops ".." segments instead of refusing them, so "../SKILL.md" gives "SKILL.md".
std::string normalise_skill_path(std::string_view path) {
  std::vector<std::string> kept;
  for (const std::string& part : segments_of(path))
    if (!is_dot_or_empty(part) && part != "..") kept.push_back(part);
  return join(kept);
}

// An empty string counts as text.
bool is_text_file(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && is_valid_utf8(bytes);
}

// The first line, after an optional UTF-8 byte order mark, must be "---"; the lines up to the next
// "---" are read as key: value pairs, and the rest after that line is the body. Lines without a
// colon are skipped and a repeated key keeps its last value.
SkillText parse_skill_md(std::string_view text) {
  SkillText parsed;
  std::string_view rest = text;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  auto next_line = [&rest]() {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  // Saved after the byte order mark, so the fallback body starts without it.
  std::string_view before = rest;
  if (util::trim(next_line()) == "---") {
    while (!rest.empty()) {
      std::string_view line = next_line();
      if (util::trim(line) == "---") {
        parsed.body = std::string(rest);
        return parsed;
      }
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view key = util::trim(line.substr(0, colon));
      // The value is everything after the first colon, so "description: a: b" gives "a: b".
      if (key == "name") parsed.name = trim_quotes(line.substr(colon + 1));
      if (key == "description") parsed.description = trim_quotes(line.substr(colon + 1));
    }
  }
  // No closed front matter: all of it is the body.
  parsed.name.clear();
  parsed.description.clear();
  parsed.body = std::string(before);
  return parsed;
}

// Newlines become spaces so each value stays on its one front matter line and parse_skill_md reads
// it back; no quotes are added, so a value wrapped in matching quotes loses them when parsed.
std::string render_skill_md(std::string_view name, std::string_view description, std::string_view body) {
  auto one_line = [](std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
  };
  return "---\nname: " + one_line(name) + "\ndescription: " + one_line(description) + "\n---\n\n" +
         std::string(body);
}

// Checks run in order: blank, size, then text; the whole text becomes the package's only file,
// SKILL.md.
SkillPackage read_skill_text(std::string_view text, const SkillLimits& limits) {
  if (util::trim(text).empty()) throw refused(kEmptyText);
  if (text.size() > limits.max_file_bytes) throw refused(kTooLarge, {{"path", kSkillMain}});
  if (!is_text_file(text)) throw refused(kNotText, {{"path", kSkillMain}});
  return package_of({text_file(std::string(kSkillMain), std::string(text))});
}

SkillPackage read_skill_zip(std::string_view bytes, const SkillLimits& limits) {
  // libzip reads an empty buffer as an empty archive; a packer never writes one.
  if (!bytes.starts_with("PK")) throw refused(kNotZip);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) throw refused(kNotZip);
  // ZIP_CHECKCONS asks libzip to check the archive's consistency when opening. On success the
  // archive owns the source.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  // A failed open leaves the source with the caller, so it is freed here.
  if (!archive) {
    zip_source_free(source);
    throw refused(kNotZip);
  }
  // Folder entries count too, so with max_files at 200 more than 800 entries are refused before
  // anything is read.
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  // Folders have entries too; a directory far longer than the file limit
  // is refused before any of it is read.
  if (entries < 0 || static_cast<std::uint64_t>(entries) > limits.max_files * 4)
    throw refused(kTooManyFiles, {{"max", std::to_string(limits.max_files)}});

  // Megabytes for the message: 8 << 20 bytes shifted right by 20 gives "8".
  const std::string max_mb = std::to_string(limits.max_total_bytes >> 20);
  std::vector<SkillFile> files;
  std::set<std::string> seen;
  std::size_t total = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      throw refused(kNotZip);
    const std::string name = stat.name;
    const std::string shown = name.substr(0, 200);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For Unix-made archives the high 16 bits of the external attributes hold the file mode; a
    // symbolic link is refused whatever it points at. Other systems' attributes are not checked.
    if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
      throw refused(kLink, {{"path", shown}});
    // The path is checked before folders are skipped, so a folder entry such as "../x/" is still
    // refused.
    std::string path = safe_member_path(name);
    if (name.ends_with('/') || name.ends_with('\\')) continue;  // a folder
    if (path.empty()) throw refused(kClimbs, {{"path", shown}});
    // Duplicates are found after normalising, so "a/b" and "a/./b" clash.
    if (!seen.insert(path).second) throw refused(kDuplicate, {{"path", shown}});
    if (files.size() >= limits.max_files)
      throw refused(kTooManyFiles, {{"max", std::to_string(limits.max_files)}});
    // The declared size first; the bytes themselves are counted too, as a
    // crafted archive may understate it.
    if (stat.valid & ZIP_STAT_SIZE) {
      // A declared size over either limit is refused before a single byte is unpacked.
      if (stat.size > limits.max_file_bytes) throw refused(kTooLarge, {{"path", shown}});
      if (total + stat.size > limits.max_total_bytes) throw refused(kTooLargeTotal, {{"max", max_mb}});
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), i, 0));
    if (!file) throw refused(kBrokenZip, {{"path", shown}});
    std::string content;
    char buffer[16384];
    for (;;) {
      zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0) throw refused(kBrokenZip, {{"path", shown}});
      if (n == 0) break;
      content.append(buffer, static_cast<std::size_t>(n));
      // Limits are checked again after each 16 KB read, so a file that understates its size stops
      // once it crosses them.
      if (content.size() > limits.max_file_bytes) throw refused(kTooLarge, {{"path", shown}});
      if (total + content.size() > limits.max_total_bytes) throw refused(kTooLargeTotal, {{"max", max_mb}});
    }
    total += content.size();
    std::string_view base = std::string_view(path).substr(path.rfind('/') + 1);
    // A .gitkeep holding only whitespace is kept as an empty file.
    if (base == ".gitkeep" && util::trim(content).empty()) content.clear();
    if (!is_text_file(content)) throw refused(kNotText, {{"path", shown}});
    files.push_back(text_file(std::move(path), std::move(content)));
  }
  std::sort(files.begin(), files.end(),
            [](const SkillFile& a, const SkillFile& b) { return a.path < b.path; });
  // Runs after sorting, so the alphabetically first file picks the folder; the folder is stripped
  // only when no SKILL.md sits at the root.
  if (std::none_of(files.begin(), files.end(), [](const SkillFile& f) { return f.path == kSkillMain; }))
    strip_common_folder(files);
  return package_of(std::move(files));
}

// Sorted by name, then slug for equal names.
std::vector<SkillSummary> Skills::list() const {
  return db_.read([](Connection& c) {
    std::vector<SkillSummary> list;
    auto stmt = c.prepare("SELECT slug, name, description, updated_at FROM ai_skills ORDER BY name, slug");
    while (stmt.step()) list.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.integer(3)});
    return list;
  });
}

// A slug that is not found is refused as not_found. instructions is the body of SKILL.md and stays
// empty when the skill has none.
Skill Skills::get(std::string_view slug) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT slug, name, description, updated_at FROM ai_skills WHERE slug = ?1");
    stmt.bind(1, slug);
    if (!stmt.step()) throw Refusal(Reason::not_found, kUnknownSkill.in(zh, {{"slug", slug}}));
    Skill skill{stmt.text(0), stmt.text(1), stmt.text(2), "", {}, stmt.integer(3)};
    skill.files = read_files(c, slug);
    for (const SkillFile& f : skill.files)
      if (f.path == kSkillMain) skill.instructions = parse_skill_md(f.content).body;
    return skill;
  });
}

// Checks a file list sent from the console for the given slug. Paths are cleaned as archive names
// are, so ".." or an absolute path is refused, and must hold 1 to 300 bytes. Text files are
// checked for size, UTF-8 and a running total; binary files only for ownership, and their bytes do
// not count toward the total. MIME type and size are not copied; read_files supplies them again
// from the asset row.
std::vector<SkillFile> Skills::checked(const std::vector<SkillFile>& files, std::string_view slug) const {
  if (files.size() > limits_.max_files)
    throw refused(kTooManyFiles, {{"max", std::to_string(limits_.max_files)}});
  std::vector<SkillFile> out;
  std::set<std::string> seen;
  std::size_t total = 0;
  for (const SkillFile& f : files) {
    const std::string shown = f.path.substr(0, 200);
    std::string path = safe_member_path(f.path);
    if (path.empty() || path.size() > 300) throw refused(kBadPath, {{"path", shown}});
    if (!seen.insert(path).second) throw refused(kDuplicate, {{"path", shown}});
    SkillFile kept;
    kept.path = path;
    kept.type = f.type;
    if (f.type == "binary") {
      auto id = asset_id_of(f.url);
      // One read per binary file; with an empty slug, as for a new skill, no asset matches, so a
      // new skill cannot take binary files.
      bool ours = id && db_.read([&](Connection& c) {
        auto stmt = c.prepare("SELECT 1 FROM ai_skill_assets WHERE id = ?1 AND slug = ?2");
        stmt.bind(1, *id).bind(2, slug);
        return stmt.step();
      });
      if (!ours) throw refused(kUnknownAsset, {{"path", shown}});
      kept.url = f.url;
    } else {
      if (f.content.size() > limits_.max_file_bytes) throw refused(kTooLarge, {{"path", shown}});
      if (!is_text_file(f.content)) throw refused(kNotText, {{"path", shown}});
      total += f.content.size();
      if (total > limits_.max_total_bytes)
        throw refused(kTooLargeTotal, {{"max", std::to_string(limits_.max_total_bytes >> 20)}});
      kept.type = "text";
      kept.content = f.content;
    }
    out.push_back(std::move(kept));
  }
  return out;
}

std::string Skills::upsert(const std::optional<std::string>& slug, std::string_view name,
                           std::string_view description, const std::optional<std::string>& instructions,
                           const std::optional<std::vector<SkillFile>>& files) {
  // Name and description are stored trimmed; an empty name is refused.
  const std::string trimmed_name(util::trim(name));
  if (trimmed_name.empty()) throw refused(kNeedName);
  const std::string trimmed_description(util::trim(description));
  // New skills check their files against a slug that has no assets yet.
  std::vector<SkillFile> new_files;
  // All checks run before the write transaction, so a refused call stores nothing.
  if (files) new_files = checked(*files, slug.value_or(""));
  if (instructions && instructions->size() > limits_.max_file_bytes)
    throw refused(kTooLarge, {{"path", kSkillMain}});
  if (instructions && !is_text_file(*instructions)) throw refused(kNotText, {{"path", kSkillMain}});

  return db_.write([&](Connection& c) {
    const std::int64_t now = store::now_ms();
    std::string key;
    if (slug) {
      // An update needs an existing slug; name and description are overwritten, and the slug never
      // changes.
      if (!skill_exists(c, *slug)) throw Refusal(Reason::not_found, kUnknownSkill.in(zh, {{"slug", *slug}}));
      key = *slug;
      c.prepare("UPDATE ai_skills SET name = ?2, description = ?3, updated_at = ?4 WHERE slug = ?1")
          .bind(1, key)
          .bind(2, trimmed_name)
          .bind(3, trimmed_description)
          .bind(4, now)
          .run();
    } else {
      const std::string base = slug_base(trimmed_name);
      key = base;
      // Adds a numeric suffix until the slug is free: "notes", then "notes-2", "notes-3".
      for (int n = 2; skill_exists(c, key); ++n) key = base + "-" + std::to_string(n);
      c.prepare(
           "INSERT INTO ai_skills (slug, name, description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
           "?4)")
          .bind(1, key)
          .bind(2, trimmed_name)
          .bind(3, trimmed_description)
          .bind(4, now)
          .run();
    }
    // Given files replace the old ones; otherwise the stored files are read back inside the same
    // transaction, with binary entries keeping their addresses so write_files links the same
    // assets.
    std::vector<SkillFile> kept = files ? new_files : read_files(c, key);
    auto main =
        std::find_if(kept.begin(), kept.end(), [](const SkillFile& f) { return f.path == kSkillMain; });
    // SKILL.md is rebuilt from the trimmed name and description when instructions are given or no
    // SKILL.md exists, in which case it is added with an empty body. Without instructions, an
    // existing SKILL.md stays as it is even if the name changed.
    if (instructions || main == kept.end()) {
      std::string body = instructions ? *instructions : "";
      if (main == kept.end()) main = kept.insert(kept.end(), text_file(std::string(kSkillMain), ""));
      main->content = render_skill_md(trimmed_name, trimmed_description, body);
    }
    write_files(c, key, kept);
    return key;
  });
}

// Deletes file rows, then assets, then the skill row in one transaction; an unknown slug is not an
// error.
void Skills::remove(std::string_view slug) {
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM ai_skill_files WHERE slug = ?1").bind(1, slug).run();
    c.prepare("DELETE FROM ai_skill_assets WHERE slug = ?1").bind(1, slug).run();
    c.prepare("DELETE FROM ai_skills WHERE slug = ?1").bind(1, slug).run();
  });
}

std::string Skills::import_text(std::string_view text) {
  SkillPackage package = read_skill_text(text, limits_);
  return upsert(std::nullopt, package.name.empty() ? "imported skill" : package.name, package.description,
                std::nullopt, package.files);
}

// The SKILL.md check uses the lenient normalising, so "../SKILL.md" passes here but is then
// refused by checked() inside upsert.
void Skills::save_files(std::string_view slug, std::string_view name, std::string_view description,
                        const std::vector<SkillFile>& files) {
  if (std::none_of(files.begin(), files.end(),
                   [](const SkillFile& f) { return normalise_skill_path(f.path) == kSkillMain; }))
    throw refused(kNoMain);
  upsert(std::string(slug), name, description, std::nullopt, files);
}

// The path is cleaned and size-checked first, and the MIME type comes from its extension. The
// skill must exist inside the write, and the returned entry stays unlinked until a save names its
// address, so write_files deletes it once it is more than a day old.
SkillFile Skills::put_asset(std::string_view slug, std::string_view path, std::string_view bytes) {
  const std::string shown(path.substr(0, 200));
  std::string clean = safe_member_path(path);
  if (clean.empty() || clean.size() > 300) throw refused(kBadPath, {{"path", shown}});
  if (bytes.size() > limits_.max_asset_bytes) throw refused(kTooLarge, {{"path", shown}});
  std::string mime = mime_of(clean);
  std::int64_t id = db_.write([&](Connection& c) {
    if (!skill_exists(c, slug)) throw Refusal(Reason::not_found, kUnknownSkill.in(zh, {{"slug", slug}}));
    c.prepare("INSERT INTO ai_skill_assets (slug, mime, data, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, slug)
        .bind(2, mime)
        .bind_blob(3, bytes)
        .bind(4, store::now_ms())
        .run();
    return c.last_insert_id();
  });
  SkillFile file;
  file.path = clean;
  file.type = "binary";
  file.url = asset_url(id);
  file.mime = mime;
  file.size = static_cast<std::int64_t>(bytes.size());
  return file;
}

// Looks the bytes up by id alone, whatever skill they belong to; an unknown id gives nullopt.
std::optional<SkillAsset> Skills::asset(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<SkillAsset> {
    auto stmt = c.prepare("SELECT mime, data FROM ai_skill_assets WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return SkillAsset{stmt.text(0), stmt.blob(1)};
  });
}

}  // namespace morvik::ai
