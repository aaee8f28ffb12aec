/*
 * Ranks supplier sources against a staff description of a product. guess_platform turns the
 * description into a platform code by fragment lists. match_sources groups active items by enabled
 * subcategory, counts a category hit (platform or its code or label named) and a subcategory hit
 * (its code or label, or a description word found in the item titles), and drops groups with
 * neither. Survivors are sorted by confidence, then stock, cut to kMaxCandidates, and given their
 * suppliers and any product already bound to them.
 */
#include "catalogue/product_assistant.hpp"

#include <algorithm>
#include <map>

#include "shop/money.hpp"

namespace morvik::catalogue {

using store::Connection;

namespace {

// Only ASCII letters change; other bytes, such as the UTF-8 of Chinese text, pass through, so
// Chinese fragments still match byte for byte.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// A missing or one-byte needle never matches, so a single letter cannot hit everything. Only the
// needle is lowered here; the haystack must already be lowercase.
bool mentions(const std::string& haystack, const std::optional<std::string>& needle) {
  if (!needle || needle->size() < 2) return false;
  return haystack.find(lower(*needle)) != std::string::npos;
}

// Sort key: "high" is 0, "mid" is 1, and anything else is 2.
int rank(const std::string& confidence) {
  return confidence == "high" ? 0 : confidence == "mid" ? 1 : 2;
}

}  // namespace

std::optional<std::string> guess_platform(std::string_view text) {
  // Platforms are tried in list order and the first fragment found wins. For example, "telegram or
  // instagram" gives "instagram", because that entry comes first.
  static const std::vector<std::pair<const char*, std::vector<const char*>>> fragments = {
      {"instagram", {"instagram"}},
      {"telegram", {"telegram", "电报"}},
      {"twitter", {"twitter", "推特"}},
      {"tiktok", {"tiktok", "抖音"}},
      {"facebook", {"facebook", "脸书"}},
      {"linkedin", {"linkedin", "领英"}},
      {"reddit", {"reddit"}},
      {"gmail", {"gmail"}},
      {"odnoklassniki", {"odnoklassniki", "ok.ru"}},
      {"vk", {"vk"}},
      {"discord", {"discord"}},
      {"youtube", {"youtube"}},
      {"games", {"steam", "roblox", "playstation", "genshin", "原神", "pubg", "游戏"}},
      {"other-emails",
       {"outlook", "hotmail", "yahoo", "雅虎", "protonmail", "yandex", "rambler", "mail.ru", "mail.com",
        "邮箱"}},
      {"other-accounts", {"snapchat", "twitch", "pinterest", "quora", "yelp", "chatgpt", "openai"}},
  };
  std::string t = lower(text);
  for (const auto& [platform, list] : fragments)
    for (const char* fragment : list)
      if (t.find(fragment) != std::string::npos) return std::string(platform);
  return std::nullopt;
}

std::vector<SourceCandidate> match_sources(store::Database& db, std::string_view intent) {
  std::string text = lower(intent);
  auto platform = guess_platform(intent);
  return db.read([&](Connection& c) {
    struct Group {
      SourceCandidate candidate;
      std::int64_t category_id = 0, subcategory_id = 0;
      bool category_hit = false, subcategory_hit = false;
    };
    std::vector<Group> groups;
    // One row per subcategory (GROUP BY s.id): item count, summed stock, and cost range in cents,
    // where an item without a max uses its min. The last column joins all item titles, lowercased,
    // for the word search below.
    auto stmt = c.prepare(
        "SELECT c.id, c.code, c.label_zh, c.label_en, s.id, s.code, s.label_zh, s.label_en, COUNT(i.id), "
        "SUM(i.total_stock), MIN(i.min_price_cents), MAX(COALESCE(i.max_price_cents, i.min_price_cents)), "
        "GROUP_CONCAT(LOWER(i.title || ' ' || COALESCE(i.title_en, '')), ' ') "
        "FROM supplier_items i JOIN platform_categories c ON c.code = i.category "
        "JOIN platform_subcategories s ON s.category_id = c.id AND s.code = i.subcategory "
        "WHERE i.active = 1 AND c.enabled = 1 AND s.enabled = 1 GROUP BY s.id ORDER BY c.sort_order, "
        "s.sort_order, s.id");
    while (stmt.step()) {
      Group g;
      g.category_id = stmt.integer(0);
      g.candidate.category = stmt.text(1);
      g.category_hit = (platform && *platform == g.candidate.category) ||
                       text.find(lower(g.candidate.category)) != std::string::npos ||
                       mentions(text, stmt.optional_text(2)) || mentions(text, stmt.optional_text(3));
      g.subcategory_id = stmt.integer(4);
      g.candidate.subcategory = stmt.text(5);
      g.candidate.label_zh = stmt.optional_text(6);
      g.candidate.label_en = stmt.optional_text(7);
      std::string titles = stmt.text(12);
      g.subcategory_hit = mentions(text, g.candidate.subcategory) || mentions(text, g.candidate.label_zh) ||
                          mentions(text, g.candidate.label_en);
      // A word of the description (3+ letters) found in the items' titles also counts.
      for (std::size_t at = 0; !g.subcategory_hit && at < text.size();) {
        auto end = text.find_first_of(" ,/|", at);
        if (end == std::string::npos) end = text.size();
        auto word = text.substr(at, end - at);
        if (word.size() >= 3 && titles.find(word) != std::string::npos && !(platform && word == *platform))
          g.subcategory_hit = true;
        at = end + 1;
      }
      // A group is kept only when at least one of the two hits is set.
      if (!g.category_hit && !g.subcategory_hit) continue;
      // Both hits give "high", a category hit alone gives "mid", and a subcategory hit alone gives
      // "low".
      g.candidate.confidence = g.category_hit && g.subcategory_hit ? "high" : g.category_hit ? "mid" : "low";
      g.candidate.variant_count = stmt.integer(8);
      g.candidate.stock = stmt.integer(9);
      // shop::decimal turns the cents from SQL into the USD amounts the candidate holds.
      g.candidate.cost_min = shop::decimal(stmt.integer(10));
      g.candidate.cost_max = shop::decimal(stmt.integer(11));
      g.candidate.reason = g.category_hit && g.subcategory_hit ? "平台与款式关键词都与描述一致"
                           : g.category_hit                    ? "平台与描述一致,款式需确认"
                                                               : "款式关键词与描述相近";
      groups.push_back(std::move(g));
    }
    // stable_sort keeps the SQL order (category, then subcategory sort order) among groups with
    // equal confidence and stock; within a confidence, more stock comes first.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      if (rank(a.candidate.confidence) != rank(b.candidate.confidence))
        return rank(a.candidate.confidence) < rank(b.candidate.confidence);
      return a.candidate.stock > b.candidate.stock;
    });
    if (groups.size() > kMaxCandidates) groups.resize(kMaxCandidates);
    std::vector<SourceCandidate> out;
    for (auto& g : groups) {
      auto& candidate = g.candidate;
      // idx is the position in the returned list after the cut, so 0 to kMaxCandidates - 1.
      candidate.idx = static_cast<std::int64_t>(out.size());
      auto linked = c.prepare(
          "SELECT sp.id, sp.name, sp.code FROM supplier_links l JOIN suppliers sp ON sp.id = l.supplier_id "
          "WHERE l.subcategory_id = ?1 AND l.enabled = 1 ORDER BY sp.id");
      linked.bind(1, g.subcategory_id);
      while (linked.step())
        candidate.suppliers.push_back({linked.integer(0), linked.text(1), linked.text(2)});
      // With no enabled supplier link for the subcategory, every supplier is offered.
      if (candidate.suppliers.empty()) {
        auto all = c.prepare("SELECT id, name, code FROM suppliers ORDER BY id");
        while (all.step()) candidate.suppliers.push_back({all.integer(0), all.text(1), all.text(2)});
      }
      // Finds the first active product, by binding id, bound to the whole category (NULL
      // subcategory) or to this subcategory.
      auto existing = c.prepare(
          "SELECT p.title FROM product_bindings b JOIN products p ON p.id = b.product_id "
          "WHERE b.category_id = ?1 AND (b.subcategory_id IS NULL OR b.subcategory_id = ?2) AND p.active = 1 "
          "ORDER BY b.id LIMIT 1");
      existing.bind(1, g.category_id).bind(2, g.subcategory_id);
      if (existing.step()) candidate.existing_title = existing.text(0);
      out.push_back(std::move(candidate));
    }
    return out;
  });
}

}  // namespace morvik::catalogue
