/*
 * Keeps one row per visitor in the presence table. record upserts a report stamped with the
 * caller's `now` and, at most once an hour, deletes rows older than the retention window. find and
 * seen_since read rows back through one shared column list and row reader.
 */
#include "store/presence_store.hpp"

namespace morvik::store {

// Email and path are overwritten by every report, even when the new email is empty. Lat, lng,
// country, place and ip each keep their stored value when the new report leaves them null. Lat and
// lng are merged separately, so a report carrying only one of them keeps the other.
void PresenceStore::record(const PresenceReport& report, std::int64_t now) {
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO presence (visitor_id, email, path, lat, lng, geo_country, place, last_seen_at, ip) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
         "ON CONFLICT (visitor_id) DO UPDATE SET email = excluded.email, path = excluded.path, "
         "lat = coalesce(excluded.lat, lat), lng = coalesce(excluded.lng, lng), "
         "geo_country = coalesce(excluded.geo_country, geo_country), place = coalesce(excluded.place, "
         "place), "
         "last_seen_at = excluded.last_seen_at, ip = coalesce(excluded.ip, ip)")
        .bind(1, report.visitor_id)
        .bind(2, report.email)
        .bind(3, report.path)
        .bind(4, report.lat)
        .bind(5, report.lng)
        .bind(6, report.geo_country)
        .bind(7, report.place)
        .bind(8, now)
        .bind(9, report.ip)
        .run();
    // Runs under the writer lock, so last_prune_ needs no lock of its own.
    if (now - last_prune_ > 3'600'000) {
      // The stamp is set before the delete, so the next prune waits a full hour (3,600,000 ms)
      // from this one. Because last_prune_ starts at 0, the first report after start-up prunes.
      last_prune_ = now;
      c.prepare("DELETE FROM presence WHERE last_seen_at < ?1").bind(1, now - kRetentionMs).run();
    }
  });
}

namespace {

constexpr const char* kColumns = "visitor_id, email, path, lat, lng, geo_country, place, last_seen_at, ip";

// Columns are read by position, so these indices must follow the order of kColumns.
PresenceRecord read_record(const Statement& stmt) {
  PresenceRecord r;
  r.visitor_id = stmt.text(0);
  r.email = stmt.optional_text(1);
  r.path = stmt.text(2);
  r.lat = stmt.optional_real(3);
  r.lng = stmt.optional_real(4);
  r.geo_country = stmt.optional_text(5);
  r.place = stmt.optional_text(6);
  r.last_seen_at = stmt.integer(7);
  r.ip = stmt.optional_text(8);
  return r;
}

}  // namespace

std::optional<PresenceRecord> PresenceStore::find(const std::string& visitor_id) const {
  return db_.read([&](Connection& c) -> std::optional<PresenceRecord> {
    auto stmt =
        c.prepare((std::string("SELECT ") + kColumns + " FROM presence WHERE visitor_id = ?1").c_str());
    stmt.bind(1, visitor_id);
    if (!stmt.step()) return std::nullopt;
    return read_record(stmt);
  });
}

std::vector<PresenceRecord> PresenceStore::seen_since(std::int64_t since) const {
  return db_.read([&](Connection& c) {
    // Rows with the same last_seen_at fall back to visitor_id, so the list order stays stable.
    auto stmt = c.prepare((std::string("SELECT ") + kColumns +
                           " FROM presence WHERE last_seen_at >= ?1 ORDER BY last_seen_at DESC, visitor_id")
                              .c_str());
    stmt.bind(1, since);
    std::vector<PresenceRecord> list;
    while (stmt.step()) list.push_back(read_record(stmt));
    return list;
  });
}

}  // namespace morvik::store
