// The support assistant's knowledge base: chunks of the catalogue, the
// support guides and the FAQs in Chinese and English, each with a vector, and
// the search the assistant runs over them before it answers.
//
// A rebuild embeds everything first and then swaps the whole index in one
// transaction; a search in the meantime reads the previous index.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "store/settings_store.hpp"

namespace morvik::support {

// Where a chunk comes from; each source has its own weight.
inline constexpr std::string_view kChunkSources[] = {"product", "guide", "faq", "other"};

struct KbTuning {
  bool enabled = true;
  std::string scope = "curated";  // "curated": listed products; "full": every variant and the guides
  int top_k = 4;                  // 1..20
  double min_score = 0.2;         // 0..1
  std::map<std::string, double, std::less<>> weights{
      {"product", 1.0}, {"guide", 1.0}, {"faq", 1.0}, {"other", 1.0}};  // each 0.1..3
};

struct KbState {
  KbTuning tuning;
  bool ready = false;  // an index has been built
  std::int64_t total = 0, zh = 0, en = 0;
  std::optional<std::int64_t> last_rebuilt_at;  // ms
};

struct KbChunk {
  std::string source;
  std::string locale;
  std::string text;
};

struct KbHit {
  KbChunk chunk;
  double similarity = 0;
  double score = 0;  // similarity x the source's weight
};

// Texts as vectors, one per text, and the model that made them: an index is
// only ever searched with vectors of the model that built it.
struct Embedded {
  std::string model;
  std::vector<std::vector<float>> vectors;
};
class EmbeddingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Throws EmbeddingError when the texts could not be embedded.
using Embedder = std::function<Embedded(const std::vector<std::string>& texts)>;

// Hashes words and character pairs into kDimensions buckets: a lexical
// vector that needs no model, so the index works offline and in tests.
inline constexpr std::size_t kDimensions = 256;
inline constexpr std::string_view kHashedModel = "local-hash";
std::vector<float> hashed_embedding(std::string_view text);
Embedded hashed_embeddings(const std::vector<std::string>& texts);

double cosine(const std::vector<float>& a, const std::vector<float>& b);

// Writes a support guide for one product subcategory in a locale ("zh" or
// "en"); none when it failed.
using GuideWriter =
    std::function<std::optional<std::string>(const std::string& subject, std::string_view locale)>;

struct GuideRun {
  int generated = 0, total = 0;
};

class KnowledgeBase {
 public:
  KnowledgeBase(store::Database& db, store::SettingsStore& settings, Embedder embedder = hashed_embeddings);

  KbState state() const;
  KbTuning tuning() const;
  // Checked as a whole before anything is stored; refused (invalid) when out of range.
  void set_tuning(const KbTuning& tuning);

  // The chunks of the current catalogue, guides and FAQs for the scope.
  std::vector<KbChunk> gather(std::string_view scope) const;
  // Builds and swaps in a fresh index; the number of chunks. When embedding
  // fails it throws and the previous index stays.
  std::int64_t rebuild();
  // Best first: at most top-K chunks of the locale whose similarity reaches
  // the floor. Empty while disabled or not built.
  std::vector<KbHit> search(std::string_view question, std::string_view locale) const;

  // A guide for every subcategory of the listed products (only those without
  // one unless `overwrite`); they join the index at the next full rebuild.
  GuideRun generate_guides(const GuideWriter& write, bool overwrite);

 private:
  store::Database& db_;
  store::SettingsStore& settings_;
  Embedder embedder_;
  std::mutex rebuild_mutex_;  // one rebuild at a time
};

}  // namespace morvik::support
