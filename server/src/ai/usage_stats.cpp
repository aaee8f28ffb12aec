/*
 * Builds the usage reports for the console from the ai_usage table, with every total and grouping
 * computed in SQL. Each public method runs its queries inside one db_.read callback and assembles
 * a JSON object or array from the rows. Day and hour buckets shift the millisecond created_at by
 * eight hours through the LOCAL expression, while range filters turn a local day or month back
 * into millisecond bounds. This lets SQLite compare created_at directly. shanghai_day does the
 * same conversion in C++ for the "today" that overview passes to cost_by_currency.
 */
#include "ai/usage_stats.hpp"

#include <cstdio>

#include "ai/ai_store.hpp"

namespace morvik::ai {

using nlohmann::json;
using store::Connection;

namespace {

// The Shanghai moment of created_at in seconds, for SQLite's date functions.
// Statements are cached by their text's address, so they stay literals.
#define LOCAL "(created_at / 1000 + 8 * 3600)"

// Returns one entry per currency, sorted by currency, holding its all-time cost and its cost on
// `day`. The day's cost comes from a conditional SUM in the same scan, which avoids a second
// query. `day` must be "YYYY-MM-DD", the form date() produces, because the two are compared as
// text.
json cost_by_currency(Connection& c, const std::string& day) {
  auto stmt = c.prepare("SELECT currency, SUM(cost), SUM(CASE WHEN date(" LOCAL
                        ", 'unixepoch') = ?1 "
                        "THEN cost ELSE 0 END) FROM ai_usage GROUP BY currency ORDER BY currency");
  stmt.bind(1, day);
  json list = json::array();
  while (stmt.step())
    list.push_back(json{{"currency", stmt.text(0)}, {"totalCost", stmt.real(1)}, {"dayCost", stmt.real(2)}});
  return list;
}

}  // namespace

// Converts a millisecond moment to its local calendar date without calling SQLite, using the same
// eight-hour shift as LOCAL so both sides agree on day boundaries.
std::string shanghai_day(std::int64_t ms) {
  // Whole days since the epoch after the shift: ms 57,600,000 (16:00 UTC) gives (57,600 + 28,800)
  // / 86,400 = 1, so it is already the next local day.
  std::int64_t days = (ms / 1000 + 8 * 3600) / 86400;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  days += 719468;
  // The day count is re-based so years start in March, then split into 400-year eras of 146,097
  // days; the subtraction makes division floor rather than truncate for negative counts.
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t doe = days - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // m is the civil month 1..12, derived from the March-based month mp.
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  char text[48];
  // January and February belong to the March-based year that started the previous calendar year,
  // hence the +1 for m <= 2.
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y + (m <= 2)),
                static_cast<long long>(m), static_cast<long long>(d));
  return text;
}

// "Today" is fixed from now_ms before the read, so the day cost in costByCurrency follows the
// caller's clock rather than SQLite's.
json UsageStats::overview(std::int64_t now_ms) const {
  const std::string today = shanghai_day(now_ms);
  return db_.read([&](Connection& c) {
    json out;
    auto totals = c.prepare(
        "SELECT COUNT(*), COALESCE(SUM(input_tokens + output_tokens), 0), COALESCE(SUM(cache_read_tokens), "
        "0), "
        "COALESCE(SUM(cost), 0) FROM ai_usage");
    // An aggregate without GROUP BY always yields exactly one row, so step() is not checked; the
    // COALESCEs turn the NULL sums of an empty table into 0.
    totals.step();
    out["totalCalls"] = totals.integer(0);
    out["totalTokens"] = totals.integer(1);
    out["cacheReadTokens"] = totals.integer(2);
    out["totalCost"] = totals.real(3);
    out["costByCurrency"] = cost_by_currency(c, today);

    // Providers by their current name; calls of deleted ones under the name they had.
    auto providers = c.prepare(
        "SELECT COALESCE(p.name, u.provider), COALESCE(p.format, ''), COUNT(*), "
        "SUM(u.input_tokens + u.output_tokens) FROM ai_usage u LEFT JOIN ai_providers p ON p.id = "
        "u.provider_id "
        "GROUP BY 1, 2 ORDER BY 4 DESC");
    // One entry per (name, format) pair, busiest by tokens first. Providers still in ai_providers
    // get their current name and format, and rows of deleted ones fall back to the stored provider
    // text with an empty format. metricType is always "local".
    json provider_usage = json::array();
    while (providers.step())
      provider_usage.push_back(
          json{{"provider", providers.text(0)},
               {"providerType", providers.text(1)},
               {"metricType", "local"},
               {"local", {{"calls", providers.integer(2)}, {"tokens", providers.integer(3)}}}});
    out["providerUsage"] = provider_usage;

    // Sources sorted by call count, with the source name breaking ties so the order is stable
    // between requests.
    auto sources = c.prepare(
        "SELECT source, COUNT(*), SUM(input_tokens + output_tokens), SUM(cost) FROM ai_usage "
        "GROUP BY source ORDER BY 2 DESC, 1");
    json by_source = json::array();
    while (sources.step())
      by_source.push_back(json{{"source", sources.text(0)},
                               {"calls", sources.integer(1)},
                               {"tokens", sources.integer(2)},
                               {"cost", sources.real(3)}});
    out["sourceBreakdown"] = by_source;

    // Calls with no country are counted together under the empty string.
    auto countries = c.prepare(
        "SELECT COALESCE(source_country, ''), COUNT(*) FROM ai_usage GROUP BY 1 ORDER BY 2 DESC, 1");
    json by_country = json::array();
    while (countries.step())
      by_country.push_back(json{{"country", countries.text(0)}, {"calls", countries.integer(1)}});
    out["countryBreakdown"] = by_country;
    return out;
  });
}

// month is written with two digits, so year 2024, month 3 becomes the prefix "2024-03" that the
// SQL extends to the first of the month.
json UsageStats::calendar(int year, int month, std::int64_t now_ms) const {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d", year, month);
  // Whole Shanghai days from 30 days before today.
  const std::int64_t since = ((now_ms / 1000 + 8 * 3600) / 86400 - 30) * 86400 * 1000 - 8 * 3600 * 1000LL;
  return db_.read([&](Connection& c) {
    json out;
    // The month's bounds as moments, so the index on created_at serves.
    auto bounds = c.prepare(
        "SELECT (strftime('%s', ?1 || '-01') - 8 * 3600) * 1000, "
        "(strftime('%s', date(?1 || '-01', '+1 month')) - 8 * 3600) * 1000");
    // The SQL turns the prefix into the UTC seconds of the first day and of the first day of the
    // next month, and subtracts eight hours so both bounds are local midnights. Month 12 rolls
    // into the next year through '+1 month'.
    bounds.bind(1, std::string_view(prefix));
    bounds.step();
    // Only days with at least one call appear; empty days are absent rather than zero.
    auto days = c.prepare("SELECT date(" LOCAL
                          ", 'unixepoch'), COUNT(*) FROM ai_usage WHERE created_at >= ?1 AND created_at < ?2 "
                          "GROUP BY 1 ORDER BY 1");
    days.bind(1, bounds.integer(0)).bind(2, bounds.integer(1));
    json day_list = json::array();
    while (days.step()) day_list.push_back(json{{"date", days.text(0)}, {"totalCalls", days.integer(1)}});
    out["days"] = day_list;

    // Hour labels "MM/DD HH" would sort wrongly across a year boundary, so rows are ordered by the
    // earliest call in each bucket instead.
    auto hours = c.prepare("SELECT strftime('%m/%d %H', " LOCAL
                           ", 'unixepoch'), SUM(input_tokens), SUM(output_tokens), "
                           "SUM(cache_read_tokens), SUM(cost) FROM ai_usage WHERE created_at >= ?1 GROUP BY "
                           "1 ORDER BY MIN(created_at)");
    hours.bind(1, since);
    json hour_list = json::array();
    while (hours.step())
      hour_list.push_back(json{{"hour", hours.text(0)},
                               {"inputTokens", hours.integer(1)},
                               {"outputTokens", hours.integer(2)},
                               {"cacheReadTokens", hours.integer(3)},
                               {"cost", hours.real(4)}});
    out["hours"] = hour_list;

    // The same buckets as hours, split per source, with sources sorted by name within each hour.
    auto by_source =
        c.prepare("SELECT strftime('%m/%d %H', " LOCAL
                  ", 'unixepoch'), source, SUM(input_tokens + output_tokens) "
                  "FROM ai_usage WHERE created_at >= ?1 GROUP BY 1, 2 ORDER BY MIN(created_at), 2");
    by_source.bind(1, since);
    json source_list = json::array();
    while (by_source.step())
      source_list.push_back(json{
          {"hour", by_source.text(0)}, {"source", by_source.text(1)}, {"totalTokens", by_source.integer(2)}});
    out["hoursBySource"] = source_list;
    return out;
  });
}

// date must be "YYYY-MM-DD"; the SQL makes [from, to) the millisecond span of that local day.
json UsageStats::day(std::string_view date) const {
  return db_.read([&](Connection& c) {
    auto bounds = c.prepare(
        "SELECT (strftime('%s', ?1) - 8 * 3600) * 1000, (strftime('%s', ?1, '+1 day') - 8 * 3600) * 1000");
    bounds.bind(1, date);
    bounds.step();
    const std::int64_t from = bounds.integer(0), to = bounds.integer(1);
    // status = 1 evaluates to 1 or 0 per row, so summing it counts the calls with status 1;
    // COALESCE keeps a day with no calls at 0 rather than NULL.
    auto totals = c.prepare(
        "SELECT COUNT(*), COALESCE(SUM(status = 1), 0), COALESCE(SUM(cost), 0), "
        "COALESCE(SUM(input_tokens + output_tokens), 0), COALESCE(SUM(cache_read_tokens), 0), "
        "COALESCE(SUM(cache_write_tokens), 0) FROM ai_usage WHERE created_at >= ?1 AND created_at < ?2");
    totals.bind(1, from).bind(2, to);
    totals.step();
    // Unlike overview, cost here is the sum across all currencies, and costByCurrency below splits
    // it.
    json out = {{"totalCalls", totals.integer(0)},
                {"successCalls", totals.integer(1)},
                {"cost", totals.real(2)},
                {"totalTokens", totals.integer(3)},
                {"cacheReadTokens", totals.integer(4)},
                {"cacheWriteTokens", totals.integer(5)}};
    auto currencies = c.prepare(
        "SELECT currency, SUM(cost) FROM ai_usage WHERE created_at >= ?1 AND created_at < ?2 "
        "GROUP BY currency ORDER BY currency");
    currencies.bind(1, from).bind(2, to);
    json list = json::array();
    while (currencies.step())
      list.push_back(json{{"currency", currencies.text(0)}, {"cost", currencies.real(1)}});
    out["costByCurrency"] = list;
    return out;
  });
}

// page counts from zero: page 2 with limit 20 skips 40 rows and returns calls 41–60, newest id
// first. total is the unpaged row count, so the console can size its pager.
json UsageStats::history(std::int64_t page, std::int64_t limit) const {
  return db_.read([&](Connection& c) {
    auto count = c.prepare("SELECT COUNT(*) FROM ai_usage");
    count.step();
    auto stmt = c.prepare(
        "SELECT id, run_id, task, source, status, created_at, source_ip, source_country, model, step, "
        "input_tokens, output_tokens, duration_ms, first_token_ms, cost, currency, provider "
        "FROM ai_usage ORDER BY id DESC LIMIT ?1 OFFSET ?2");
    stmt.bind(1, limit).bind(2, page * limit);
    json logs = json::array();
    while (stmt.step()) {
      // A missing IP, country or first-token time becomes JSON null rather than an empty value,
      // and total_tokens is computed here from input plus output.
      json log = {{"id", stmt.integer(0)},
                  {"run_id", stmt.text(1)},
                  {"task", stmt.text(2)},
                  {"source", stmt.text(3)},
                  {"status", stmt.integer(4)},
                  {"created_at", stmt.integer(5)},
                  {"source_ip", stmt.optional_text(6) ? json(*stmt.optional_text(6)) : json()},
                  {"source_country", stmt.optional_text(7) ? json(*stmt.optional_text(7)) : json()},
                  {"model", stmt.text(8)},
                  {"steps", stmt.integer(9)},
                  {"input_tokens", stmt.integer(10)},
                  {"output_tokens", stmt.integer(11)},
                  {"total_tokens", stmt.integer(10) + stmt.integer(11)},
                  {"duration_ms", stmt.integer(12)},
                  {"first_token_ms", stmt.optional_integer(13) ? json(*stmt.optional_integer(13)) : json()},
                  {"cost", stmt.real(14)},
                  {"currency", stmt.text(15)},
                  {"provider", stmt.text(16)}};
      logs.push_back(std::move(log));
    }
    return json{{"logs", logs}, {"total", count.integer(0)}};
  });
}

json UsageStats::detail(std::int64_t id) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT step_prompt FROM ai_usage WHERE id = ?1");
    stmt.bind(1, id);
    // No row for the id gives a null JSON value, which is what the header promises callers.
    if (!stmt.step()) return json();
    return json{{"id", id}, {"step_prompt", stmt.text(0)}};
  });
}

}  // namespace morvik::ai
