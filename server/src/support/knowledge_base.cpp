/*
 * Keeps a searchable index of shop text for the support assistant in the support_kb_chunks table.
 * gather turns products, optionally variants and guides, and enabled FAQs into Chinese and English
 * chunks. rebuild embeds them in batches, writes them under a new generation number, points the
 * support_kb_index setting at that generation and deletes older ones. search embeds a question
 * with the index's recorded model, scores each chunk of that generation and locale by cosine
 * similarity times a per-source weight, and keeps the best top_k. A built-in hashed embedding
 * serves when the index records no model, and generate_guides fills support_guides through a
 * writer the caller supplies.
 */
#include "support/knowledge_base.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "shop/refusal.hpp"
#include "util/log.hpp"

namespace morvik::support {

using nlohmann::json;
using store::Connection;

namespace {

// Holds the tuning as a JSON object, read through tuning_from and written through json_of.
constexpr const char* kTuningSetting = "support_kb";
constexpr const char* kIndexSetting = "support_kb_index";  // {generation, rebuiltAt, model}
// Texts per embedding request during a rebuild.
constexpr std::size_t kEmbeddingBatch = 64;

// 32-bit FNV-1a: each byte is xored in, then the hash is multiplied by the FNV prime, wrapping
// modulo 2^32.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// UTF-8 code points of the text, lower-cased where ASCII.
std::vector<std::string> code_points(std::string_view text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4; a stray continuation or invalid byte stands alone as one point.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Clamped so a sequence cut off at the end of the text is never read past it.
    length = std::min(length, text.size() - i);
    std::string point(text.substr(i, length));
    // Only single bytes are lower-cased, so "Ab中" gives "a", "b" and the three-byte "中".
    if (length == 1) point[0] = static_cast<char>(std::tolower(c));
    points.push_back(std::move(point));
    i += length;
  }
  return points;
}

// Stores the raw float bytes in this machine's representation: 3 floats make 12 bytes.
std::string blob_of(const std::vector<float>& vector) {
  std::string bytes(vector.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), vector.data(), bytes.size());
  return bytes;
}

std::vector<float> vector_of(const std::string& bytes) {
  // Trailing bytes short of a whole float are dropped: 14 bytes give 3 floats.
  std::vector<float> vector(bytes.size() / sizeof(float));
  std::memcpy(vector.data(), bytes.data(), vector.size() * sizeof(float));
  return vector;
}

KbTuning tuning_from(const std::optional<json>& stored) {
  KbTuning tuning;
  // A missing or non-object setting yields the defaults; each field below is taken only when
  // present with the right JSON type.
  if (!stored || !stored->is_object()) return tuning;
  const json& j = *stored;
  if (j.contains("enabled") && j["enabled"].is_boolean()) tuning.enabled = j["enabled"];
  if (j.contains("scope") && j["scope"].is_string()) tuning.scope = j["scope"];
  if (j.contains("topK") && j["topK"].is_number_integer()) tuning.top_k = j["topK"];
  if (j.contains("minScore") && j["minScore"].is_number()) tuning.min_score = j["minScore"];
  // Only sources already in the default weights map are read; an unknown source in the stored JSON
  // is ignored.
  if (j.contains("weights") && j["weights"].is_object())
    for (auto& [source, weight] : tuning.weights)
      if (j["weights"].contains(source) && j["weights"][source].is_number()) weight = j["weights"][source];
  return tuning;
}

json json_of(const KbTuning& tuning) {
  json weights = json::object();
  for (const auto& [source, weight] : tuning.weights) weights[source] = weight;
  return {{"enabled", tuning.enabled},
          {"scope", tuning.scope},
          {"topK", tuning.top_k},
          {"minScore", tuning.min_score},
          {"weights", weights}};
}

struct IndexPointer {
  std::int64_t generation = 0;
  std::int64_t rebuilt_at = 0;
  std::string model;
};

// Returns none when there is no row, the value is not valid JSON (parsed without exceptions) or it
// lacks a generation; state and search then treat the index as not built.
std::optional<IndexPointer> read_pointer(Connection& c) {
  auto stmt = c.prepare("SELECT value FROM settings WHERE key = ?1");
  stmt.bind(1, kIndexSetting);
  if (!stmt.step()) return std::nullopt;
  json j = json::parse(stmt.text(0), nullptr, false);
  if (!j.is_object() || !j.contains("generation")) return std::nullopt;
  // Indexes from before models were recorded were hashed.
  return IndexPointer{j.value("generation", std::int64_t{0}), j.value("rebuiltAt", std::int64_t{0}),
                      j.value("model", std::string(kHashedModel))};
}

// Text that is empty or only whitespace makes no chunk, since all_of holds for an empty string.
void add(std::vector<KbChunk>& chunks, std::string source, std::string locale, std::string text) {
  bool blank = std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (!blank) chunks.push_back({std::move(source), std::move(locale), std::move(text)});
}

// Skips absent and empty parts and joins the rest with newlines: {"Title", none, "Body"} gives
// "Title\nBody".
std::string joined(std::initializer_list<std::optional<std::string>> parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!part || part->empty()) continue;
    if (!text.empty()) text += "\n";
    text += *part;
  }
  return text;
}

}  // namespace

// Needs no model. Runs of ASCII letters and digits form words, and each word of two or more
// characters adds 1 to a hashed slot; each code point of three or more bytes adds 0.5, and each
// adjacent pair of such points adds 1. "VPN 会员" feeds w:vpn, c:会, c:员 and b:会员. Colliding slots
// add up, and the vector is then scaled to unit length.
std::vector<float> hashed_embedding(std::string_view text) {
  std::vector<float> vector(kDimensions, 0.0f);
  auto points = code_points(text);
  auto is_word = [](const std::string& p) {
    return p.size() == 1 && std::isalnum(static_cast<unsigned char>(p[0]));
  };
  std::string word;
  auto flush = [&] {
    // Single-character words such as "a" add nothing.
    if (word.size() > 1) vector[fnv1a("w:" + word) % kDimensions] += 1.0f;
    word.clear();
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string& p = points[i];
    if (is_word(p)) {
      word += p;
      continue;
    }
    // Any other point ends the current word; spaces, punctuation and two-byte points add nothing
    // themselves.
    flush();
    // Chinese has no spaces: single characters and neighbouring pairs.
    if (p.size() >= 3) {
      vector[fnv1a("c:" + p) % kDimensions] += 0.5f;
      if (i + 1 < points.size() && points[i + 1].size() >= 3)
        vector[fnv1a("b:" + p + points[i + 1]) % kDimensions] += 1.0f;
    }
  }
  flush();
  double norm = 0;
  for (float v : vector) norm += double(v) * v;
  // Text with no counted features stays the zero vector, which cosine scores as 0.
  if (norm > 0)
    for (float& v : vector) v = static_cast<float>(v / std::sqrt(norm));
  return vector;
}

Embedded hashed_embeddings(const std::vector<std::string>& texts) {
  Embedded embedded{std::string(kHashedModel), {}};
  embedded.vectors.reserve(texts.size());
  for (const std::string& text : texts) embedded.vectors.push_back(hashed_embedding(text));
  return embedded;
}

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
  // Vectors of different lengths, or empty ones, score 0 rather than throwing.
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += double(a[i]) * b[i];
    na += double(a[i]) * a[i];
    nb += double(b[i]) * b[i];
  }
  // Computed in double and divided by both norms, so stored vectors need not be unit length.
  return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0;
}

KnowledgeBase::KnowledgeBase(store::Database& db, store::SettingsStore& settings, Embedder embedder)
    : db_(db), settings_(settings), embedder_(std::move(embedder)) {}

KbTuning KnowledgeBase::tuning() const {
  return tuning_from(settings_.get(kTuningSetting));
}

// Validates every field before storing any of them; the negated comparisons also reject NaN.
void KnowledgeBase::set_tuning(const KbTuning& tuning) {
  if (tuning.scope != "curated" && tuning.scope != "full")
    throw shop::Refusal(shop::Reason::invalid, "scope must be curated or full");
  if (tuning.top_k < 1 || tuning.top_k > 20)
    throw shop::Refusal(shop::Reason::invalid, "topK must be 1 to 20");
  if (!(tuning.min_score >= 0 && tuning.min_score <= 1))
    throw shop::Refusal(shop::Reason::invalid, "minScore must be 0 to 1");
  for (const auto& [source, weight] : tuning.weights)
    if (!(weight >= 0.1 && weight <= 3))
      throw shop::Refusal(shop::Reason::invalid, "weights." + source + " must be 0.1 to 3");
  settings_.put(kTuningSetting, json_of(tuning));
}

KbState KnowledgeBase::state() const {
  KbState state;
  state.tuning = tuning();
  // ready stays false and every count stays 0 until an index pointer exists.
  db_.read([&](Connection& c) {
    auto pointer = read_pointer(c);
    if (!pointer) return;
    state.ready = true;
    state.last_rebuilt_at = pointer->rebuilt_at;
    auto stmt =
        c.prepare("SELECT locale, count(*) FROM support_kb_chunks WHERE generation = ?1 GROUP BY locale");
    stmt.bind(1, pointer->generation);
    while (stmt.step()) (stmt.text(0) == "en" ? state.en : state.zh) = stmt.integer(1);
    state.total = state.zh + state.en;
  });
  return state;
}

std::vector<KbChunk> KnowledgeBase::gather(std::string_view scope) const {
  // Products and enabled FAQs are always gathered; variants and guides only for "full", so any
  // other scope behaves as curated.
  const bool full = scope == "full";
  return db_.read([&](Connection& c) {
    std::vector<KbChunk> chunks;
    auto products = c.prepare(
        "SELECT title, title_en, description_md, description_md_en FROM products WHERE active = 1 ORDER BY "
        "id");
    while (products.step()) {
      // Each row gives a Chinese and an English chunk; the English product chunk falls back to the
      // Chinese title when no English title is set.
      add(chunks, "product", "zh", joined({products.text(0), products.optional_text(2)}));
      add(chunks, "product", "en",
          joined({products.optional_text(1).value_or(products.text(0)), products.optional_text(3)}));
    }
    if (full) {
      auto variants = c.prepare(
          "SELECT p.title, coalesce(p.title_en, p.title), t.label_zh, t.label_en, v.label_zh, v.label_en, "
          "v.desc_zh, v.desc_en, t.content, t.content_en FROM product_variants v "
          "JOIN product_types t ON t.id = v.type_id JOIN products p ON p.id = t.product_id ORDER BY v.id");
      while (variants.step()) {
        add(chunks, "product", "zh",
            joined({variants.text(0), variants.optional_text(2), variants.optional_text(4),
                    variants.optional_text(6), variants.optional_text(8)}));
        add(chunks, "product", "en",
            joined({variants.text(1), variants.optional_text(3), variants.optional_text(5),
                    variants.optional_text(7), variants.optional_text(9)}));
      }
      auto guides = c.prepare("SELECT guide_zh, guide_en FROM support_guides ORDER BY subcategory");
      while (guides.step()) {
        add(chunks, "guide", "zh", guides.text(0));
        // A guide without English text gives an empty string, which add skips.
        add(chunks, "guide", "en", guides.optional_text(1).value_or(""));
      }
    }
    auto faqs = c.prepare(
        "SELECT question_zh, answer_zh, question_en, answer_en FROM support_faqs WHERE enabled = 1 "
        "ORDER BY sort_order, id");
    while (faqs.step()) {
      add(chunks, "faq", "zh", joined({faqs.text(0), faqs.text(1)}));
      add(chunks, "faq", "en", joined({faqs.optional_text(2), faqs.optional_text(3)}));
    }
    return chunks;
  });
}

std::int64_t KnowledgeBase::rebuild() {
  // Serialises rebuilds on this object, so two cannot claim the same next generation number.
  std::lock_guard lock(rebuild_mutex_);
  auto chunks = gather(tuning().scope);
  // Embedding may be slow; it happens before the swap, outside any transaction.
  std::vector<std::string> vectors;
  vectors.reserve(chunks.size());
  std::string model;
  // Batches of 64: 130 chunks make calls of 64, 64 and 2 texts.
  for (std::size_t at = 0; at < chunks.size(); at += kEmbeddingBatch) {
    std::vector<std::string> texts;
    for (std::size_t i = at; i < std::min(chunks.size(), at + kEmbeddingBatch); ++i)
      texts.push_back(chunks[i].text);
    Embedded embedded = embedder_(texts);
    // A count mismatch throws before anything is written, so the old index stays in use.
    if (embedded.vectors.size() != texts.size())
      throw EmbeddingError("the embedding model returned " + std::to_string(embedded.vectors.size()) +
                           " vectors for " + std::to_string(texts.size()) + " texts");
    // A provider that failed over mid-rebuild would mix two models' vectors.
    if (!model.empty() && embedded.model != model)
      throw EmbeddingError("the embedding model changed during the rebuild; rebuild again");
    model = embedded.model;
    for (auto& vector : embedded.vectors) vectors.push_back(blob_of(vector));
  }
  // With no chunks the embedder is never called, so the empty index is marked as hashed.
  if (model.empty()) model = std::string(kHashedModel);
  db_.write([&](Connection& c) {
    auto pointer = read_pointer(c);
    // The new generation is the current one plus 1, or 1 for the first build.
    std::int64_t generation = pointer ? pointer->generation + 1 : 1;
    for (std::size_t i = 0; i < chunks.size(); ++i)
      c.prepare(
           "INSERT INTO support_kb_chunks (generation, source, locale, text, vector) VALUES (?1, ?2, ?3, ?4, "
           "?5)")
          .bind(1, generation)
          .bind(2, chunks[i].source)
          .bind(3, chunks[i].locale)
          .bind(4, chunks[i].text)
          .bind_blob(5, vectors[i])
          .run();
    // Old generations are deleted only after the new rows are in, and the pointer moves to the new
    // generation in the same write callback.
    c.prepare("DELETE FROM support_kb_chunks WHERE generation <> ?1").bind(1, generation).run();
    c.prepare(
         "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, kIndexSetting)
        .bind(2, json{{"generation", generation}, {"rebuiltAt", store::now_ms()}, {"model", model}}.dump())
        .bind(3, store::now_ms())
        .run();
  });
  // Returns the number of chunks indexed, which may be zero.
  return static_cast<std::int64_t>(chunks.size());
}

std::vector<KbHit> KnowledgeBase::search(std::string_view question, std::string_view locale) const {
  KbTuning tuning = this->tuning();
  if (!tuning.enabled) return {};
  auto pointer = db_.read([&](Connection& c) { return read_pointer(c); });
  if (!pointer) return {};
  std::vector<float> query;
  try {
    // The question must be embedded with the index's model: a hashed index is queried with the
    // hashed embedding, any other through the embedder.
    Embedded embedded = pointer->model == kHashedModel ? hashed_embeddings({std::string(question)})
                                                       : embedder_({std::string(question)});
    // A different model, for example after the provider failed over, gives no hits rather than
    // comparing vectors from two different models.
    if (embedded.model != pointer->model || embedded.vectors.size() != 1) {
      log::warn("support.kb_model_mismatch", "index=" + pointer->model + " question=" + embedded.model);
      return {};
    }
    query = std::move(embedded.vectors.front());
  } catch (const std::exception& e) {
    // The assistant answers without the knowledge rather than not at all.
    log::warn("support.kb_embedding_failed", std::string("reason=\"") + e.what() + "\"");
    return {};
  }
  std::vector<KbHit> hits;
  db_.read([&](Connection& c) {
    auto stmt =
        c.prepare("SELECT source, text, vector FROM support_kb_chunks WHERE generation = ?1 AND locale = ?2");
    stmt.bind(1, pointer->generation).bind(2, locale);
    while (stmt.step()) {
      double similarity = cosine(query, vector_of(stmt.blob(2)));
      // min_score applies to the raw similarity, not the weighted score; zero or negative
      // similarity never counts, even with min_score 0.
      if (similarity < tuning.min_score || similarity <= 0) continue;
      std::string source = stmt.text(0);
      auto weight = tuning.weights.find(source);
      // The weight only affects ranking: similarity 0.6 with weight 1.5 scores 0.9 and ranks above
      // 0.8 with weight 1.
      double score = similarity * (weight == tuning.weights.end() ? 1.0 : weight->second);
      hits.push_back({{source, std::string(locale), stmt.text(1)}, similarity, score});
    }
  });
  // A stable sort, so equal scores keep the database's row order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const KbHit& a, const KbHit& b) { return a.score > b.score; });
  if (hits.size() > static_cast<std::size_t>(tuning.top_k)) hits.resize(tuning.top_k);
  return hits;
}

GuideRun KnowledgeBase::generate_guides(const GuideWriter& write, bool overwrite) {
  struct Subject {
    std::string subcategory, name;
    bool has_guide;
  };
  auto subjects = db_.read([&](Connection& c) {
    std::vector<Subject> list;
    // One subject per subcategory of active products. Its name is the smallest "title · label"
    // string among them, with the subcategory standing in for a null label; has_guide tells
    // whether a guide row already exists.
    auto stmt = c.prepare(
        "SELECT t.subcategory, min(p.title || ' · ' || coalesce(t.label_zh, t.subcategory)), "
        "EXISTS (SELECT 1 FROM support_guides g WHERE g.subcategory = t.subcategory) "
        "FROM product_types t JOIN products p ON p.id = t.product_id WHERE p.active = 1 "
        "GROUP BY t.subcategory ORDER BY t.subcategory");
    while (stmt.step()) list.push_back({stmt.text(0), stmt.text(1), stmt.integer(2) != 0});
    return list;
  });
  GuideRun run;
  run.total = static_cast<int>(subjects.size());
  for (const auto& subject : subjects) {
    // Existing guides are skipped unless overwrite is set; skipped subjects still count toward
    // total.
    if (subject.has_guide && !overwrite) continue;
    auto zh = write(subject.name, "zh");
    // No Chinese text means no row and no count, and the English text is then never requested.
    if (!zh || zh->empty()) continue;
    auto en = write(subject.name, "en");
    // The guide is stored as the name, a newline and the writer's text; a missing or empty English
    // text is stored as NULL.
    db_.write([&](Connection& c) {
      c.prepare(
           "INSERT INTO support_guides (subcategory, guide_zh, guide_en, generated_at) VALUES (?1, ?2, ?3, "
           "?4) "
           "ON CONFLICT (subcategory) DO UPDATE SET guide_zh = excluded.guide_zh, guide_en = "
           "excluded.guide_en, "
           "generated_at = excluded.generated_at")
          .bind(1, subject.subcategory)
          .bind(2, subject.name + "\n" + *zh)
          .bind(3, en && !en->empty() ? std::optional(subject.name + "\n" + *en) : std::nullopt)
          .bind(4, store::now_ms())
          .run();
    });
    ++run.generated;
  }
  return run;
}

}  // namespace morvik::support
