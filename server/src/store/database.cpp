// Before sqlite3.h: the pre-update hook sees every changed row, of WITHOUT
// ROWID tables and cascades too, which the plain update hook misses.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "store/database.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace morvik::store {

namespace {
// With a null handle there is no connection to ask for a message; the only case here is an open
// that could not allocate one.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Bookkeeping of single visitors that no shared answer is made from; a write
// to any other table counts as a change of shared data. A table missing here
// costs only cache hits, never a stale answer.
bool is_bookkeeping(std::string_view table) {
  // A plain linear scan; the list is short and runs once for each changed row.
  static constexpr std::string_view kTables[] = {
      "customer_sessions",
      "staff_sessions",
      "login_codes",
      "login_code_requests",
      "password_failures",
      "login_failures",
      "idempotency_keys",
      "staff_login_codes",
      "staff_code_requests",
      "staff_password_failures",
      "presence",
      "mail_outbox",
      "ai_usage",
      "support_email_codes",
      "support_images",
      "lark_sign_ins",
      "sandbox_lark_codes",
      "sandbox_lark_tokens",
      "sandbox_ai_control",
      "sandbox_chat_messages",
  };
  for (auto name : kTables)
    if (name == table) return true;
  return false;
}
}  // namespace

// Wall-clock milliseconds since the Unix epoch, the unit of every stored time.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ------------------------------------------------------------ Statement ----

Statement::~Statement() {
  // A moved-from Statement holds null and does nothing. Reset ends any unfinished step and frees
  // its locks, so the cached statement can be stepped again. Clearing the bindings keeps one use's
  // values from carrying over into the next.
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view need not outlive the call.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}
Statement& Statement::bind(int index, std::int64_t number) {
  if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}
Statement& Statement::bind(int index, double number) {
  if (sqlite3_bind_double(stmt_, index, number) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}
Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

// Any code other than ROW or DONE throws, so a lock still busy after the timeout surfaces as a
// StoreError.
bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(stmt_), "step");
}

// Steps to the end and drops any rows, so a statement that returns rows can also be run for its
// effect.
void Statement::run() {
  while (step()) {
  }
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
// A NULL column gives an empty string. The length comes from column_bytes, so embedded zero bytes
// are kept.
std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  return data ? std::string(reinterpret_cast<const char*>(data),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}
std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}
// SQLite reads NULL as 0 here; use optional_integer where NULL must stay distinct.
std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}
std::optional<std::int64_t> Statement::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}
double Statement::real(int column) const {
  return sqlite3_column_double(stmt_, column);
}
std::optional<double> Statement::optional_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

std::string Statement::blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  return data ? std::string(static_cast<const char*>(data),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

// ----------------------------------------------------------- Connection ----

Connection::Connection(const std::string& path, bool read_only) {
  // NOMUTEX turns off SQLite's own locking; each connection is used by one thread at a time, the
  // writer under writer_mutex_ and a reader under a Lease.
  int flags =
      (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  // A failed open can still leave a handle that carries the message; it must be closed all the
  // same.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open database " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A connection waits up to 5000 ms for a lock before SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  // Foreign key enforcement is off by default in SQLite and set per connection, so every
  // connection turns it on.
  exec("PRAGMA foreign_keys = ON");
  if (!read_only) {
    // WAL lets readers keep reading while the writer writes; a read-only connection cannot change
    // the journal mode, so only the writer sets it.
    exec("PRAGMA journal_mode = WAL");
    // WAL with NORMAL survives process crashes; only power loss may drop the
    // last commits, which is the usual trade for a service like this.
    exec("PRAGMA synchronous = NORMAL");
  }
}

Connection::~Connection() {
  // Cached statements are finalized first, because a connection with statements still open does
  // not close.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Statement Connection::prepare(const char* sql) {
  // The std::less<> comparator finds a key by string_view, so a lookup builds no std::string. The
  // same sqlite3_stmt comes back for each prepare of the same text, so one Statement must be done
  // before that SQL is prepared again.
  auto it = cache_.find(std::string_view(sql));
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      fail(db_, "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(it->second);
}

// Unlike prepare, sqlite3_exec runs every statement in the text, which is how a migration runs
// several at once.
void Connection::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError(text);
  }
}

std::int64_t Connection::last_insert_id() const {
  return sqlite3_last_insert_rowid(db_);
}
// Counts the rows changed by the last INSERT, UPDATE or DELETE on this connection.
int Connection::changes() const {
  return sqlite3_changes(db_);
}

// ------------------------------------------------------------- Database ----

Database::Database(std::string path, const std::vector<Migration>& migrations, std::size_t readers)
    : path_(std::move(path)), writer_(std::make_unique<Connection>(path_, false)) {
  // The hook is set only on the writer, since the readers never write. It runs before each row
  // change and only raises the flag; commit or rollback turns that flag into a new generation.
  sqlite3_preupdate_hook(
      writer_->handle(),
      [](void* self, sqlite3*, int, const char*, const char* table, sqlite3_int64, sqlite3_int64) {
        auto& db = *static_cast<Database*>(self);
        if (!db.shared_data_written_ && !is_bookkeeping(table)) db.shared_data_written_ = true;
      },
      this);
  // Migrations run before the readers open, so no reader starts on an older schema.
  migrate(migrations);
  // An in-memory database is private to its connection: the writer serves reads.
  if (path_ != ":memory:" && !path_.empty()) {
    for (std::size_t i = 0; i < readers; ++i) readers_.push_back(std::make_unique<Connection>(path_, true));
    for (auto& reader : readers_) idle_readers_.push_back(reader.get());
  }
}

Database::~Database() {
  // The readers close first so that no open reader holds up the checkpoint. A failure is
  // swallowed, because a destructor must not throw.
  readers_.clear();
  // Fold the WAL back into the main file so that a stopped service leaves one file.
  try {
    writer_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const StoreError&) {
  }
}

Database::Lease::Lease(Database& database) : db(database), connection(nullptr) {
  // With no reader pool, a read takes the writer mutex and so waits for any write in progress.
  if (db.readers_.empty()) {
    db.writer_mutex_.lock();
    connection = db.writer_.get();
    return;
  }
  std::unique_lock lock(db.readers_mutex_);
  // Waits until some lease gives a reader back; readers are reused last in, first out.
  db.reader_free_.wait(lock, [&] { return !db.idle_readers_.empty(); });
  connection = db.idle_readers_.back();
  db.idle_readers_.pop_back();
}

Database::Lease::~Lease() {
  if (db.readers_.empty()) {
    db.writer_mutex_.unlock();
    return;
  }
  {
    std::lock_guard lock(db.readers_mutex_);
    // The reader goes back under the lock, and the notify comes after it is released.
    db.idle_readers_.push_back(connection);
  }
  db.reader_free_.notify_one();
}

void Database::begin() {
  // IMMEDIATE takes the write lock at BEGIN, so waiting and SQLITE_BUSY happen before any work,
  // not as a failed upgrade halfway through.
  writer_->prepare("BEGIN IMMEDIATE").run();
}
void Database::commit() {
  writer_->prepare("COMMIT").run();
  // The count moves only after COMMIT returns; if COMMIT throws, the flag stays set and rollback
  // counts it.
  if (std::exchange(shared_data_written_, false)) generation_.fetch_add(1, std::memory_order_release);
}
void Database::rollback() {
  // SQLite may already have ended the transaction (a failed COMMIT or BEGIN), and ROLLBACK outside
  // a transaction would throw.
  if (!sqlite3_get_autocommit(writer_->handle())) writer_->exec("ROLLBACK");
  // A failed COMMIT may still have written; counting once too often is harmless.
  if (std::exchange(shared_data_written_, false)) generation_.fetch_add(1, std::memory_order_release);
}

int Database::schema_version() {
  // Takes writer_mutex_ itself, and std::mutex is not recursive, so a caller must not hold it;
  // migrate reads the version before locking.
  std::lock_guard lock(writer_mutex_);
  auto stmt = writer_->prepare("PRAGMA user_version");
  stmt.step();
  return static_cast<int>(stmt.integer(0));
}

void Database::migrate(const std::vector<Migration>& migrations) {
  int current = schema_version();
  // The list must be in ascending version order, since the last entry counts as the newest.
  int latest = migrations.empty() ? 0 : migrations.back().version;
  if (current > latest)
    throw StoreError("database schema version " + std::to_string(current) +
                     " is newer than this service knows (" + std::to_string(latest) + ")");
  // Each migration commits on its own. At version 3 with migrations 1 to 5, it runs 4 and then 5;
  // if 5 fails, 4 stays committed and user_version reads 4.
  for (const Migration& migration : migrations) {
    if (migration.version <= current) continue;
    std::lock_guard lock(writer_mutex_);
    begin();
    try {
      writer_->exec(migration.sql);
      // user_version takes no bound parameter; the number is ours.
      writer_->exec(("PRAGMA user_version = " + std::to_string(migration.version)).c_str());
      commit();
    } catch (...) {
      rollback();
      throw;
    }
  }
}

}  // namespace morvik::store
