// SQLite storage: WAL journal, foreign keys on, a busy timeout, ordered
// migrations recorded in user_version. One writer connection (SQLite allows
// one writer at a time anyway) and a small pool of reader connections, so
// reads never wait behind a write. All SQL with outside values goes through
// prepared statements with bound parameters.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from its connection's cache; reset and
// cleared when it goes out of scope.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQL's ?1, ?2 ...
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, int number) { return bind(index, static_cast<std::int64_t>(number)); }
  Statement& bind(int index, double number);
  Statement& bind(int index, std::nullptr_t);
  // Bytes that are not text (images).
  Statement& bind_blob(int index, std::string_view bytes);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Advances to the next row; false when done.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::optional<double> optional_real(int column) const;
  std::string blob(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  Connection(const std::string& path, bool read_only);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Cached by SQL text; the text must be a constant, never built from input.
  Statement prepare(const char* sql);
  // Fixed statements without parameters (pragmas, schema).
  void exec(const char* sql);
  std::int64_t last_insert_id() const;
  int changes() const;
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  // By text, not by address: SQL put together at run time may reuse the
  // address of other SQL that is gone.
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

struct Migration {
  int version;
  const char* sql;
};

class Database {
 public:
  // Opens (creating if needed) and brings the schema up to date.
  Database(std::string path, const std::vector<Migration>& migrations, std::size_t readers = 4);
  ~Database();

  template <class F>
  auto read(F&& work) {
    Lease lease(*this);
    return work(*lease.connection);
  }

  // Runs work inside one immediate transaction on the writer connection;
  // an exception rolls everything back.
  template <class F>
  auto write(F&& work) {
    std::lock_guard lock(writer_mutex_);
    begin();
    try {
      if constexpr (std::is_void_v<decltype(work(*writer_))>) {
        work(*writer_);
        commit();
      } else {
        auto result = work(*writer_);
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  int schema_version();

  // Counts committed writes that changed shared shop data: every table but
  // per-visitor bookkeeping (sessions, sign-in codes, presence, mail, usage).
  // Moves on after the commit, so an answer made from the data read after
  // taking this count is never newer than the count says.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  struct Lease {
    explicit Lease(Database& db);
    ~Lease();
    Database& db;
    Connection* connection;
  };
  void begin();
  void commit();
  void rollback();
  void migrate(const std::vector<Migration>& migrations);

  std::string path_;
  std::mutex writer_mutex_;
  std::unique_ptr<Connection> writer_;
  bool shared_data_written_ = false;  // in the open write, under writer_mutex_
  std::atomic<std::uint64_t> generation_{0};
  std::mutex readers_mutex_;
  std::condition_variable reader_free_;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::vector<Connection*> idle_readers_;
};

std::int64_t now_ms();

}  // namespace morvik::store
