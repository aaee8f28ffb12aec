// The SQLite store on a real file.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/temp_dir.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"
#include "store/secret_store.hpp"
#include "store/stores.hpp"

namespace morvik::store {
namespace {

// Exercises the SQLite store on real files in a temporary directory. Each test opens a Database
// with the full migration list at the fixture's TempDir path, then drives one store (settings,
// secrets, presence or mail outbox) or raw Connection statements and checks what the file keeps.
// Writes go through Database::write and reads through Database::read, and each hands a Connection
// to a callback. The tests depend on a throwing write callback rolling back its whole transaction,
// and on values being bound as parameters rather than spliced into SQL.
class StoreTest : public ::testing::Test {
 protected:
  std::string db_path() const { return dir_.file(); }
  test::TempDir dir_;
};

TEST_F(StoreTest, MigratesOnceAndRefusesANewerSchema) {
  {
    Database db(db_path(), migrations());
    // A fresh file runs every migration, so the stored version ends at the last migration's
    // number.
    EXPECT_EQ(db.schema_version(), migrations().back().version);
    SettingsStore(db).put("k", 1);
  }
  {
    Database db(db_path(), migrations());  // a second open applies nothing and keeps the data
    EXPECT_EQ(SettingsStore(db).get("k"), nlohmann::json(1));
    // Raises the stored schema version above every known migration, so the next open below must
    // throw StoreError rather than open the file.
    db.write([](Connection& c) { c.exec("PRAGMA user_version = 999"); });
  }
  EXPECT_THROW(Database(db_path(), migrations()), StoreError);
}

TEST_F(StoreTest, FailedWriteRollsBackEverything) {
  Database db(db_path(), migrations());
  SettingsStore settings(db);
  // The insert succeeds inside the transaction and then the callback throws; the exception must
  // reach the caller and the row must not survive.
  EXPECT_THROW(db.write([](Connection& c) {
    c.prepare("INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, 0)")
        .bind(1, "a")
        .bind(2, "1")
        .run();
    throw std::runtime_error("later step failed");
  }),
               std::runtime_error);
  // get's result tests false for a key with no row, so this proves the earlier insert was undone.
  EXPECT_FALSE(settings.get("a"));
  // Outside input is bound, never spliced into SQL.
  settings.put("x'); DROP TABLE settings; --", "v");
  // A key full of quote, semicolon and comment characters round-trips unchanged and the settings
  // table still works, which holds only if the key is bound as a parameter.
  EXPECT_EQ(settings.get("x'); DROP TABLE settings; --"), nlohmann::json("v"));
}

TEST_F(StoreTest, SecretsAreSealedAtRestAndOldPlainOnesOnTheirFirstRead) {
  Database db(db_path(), migrations());
  const SecretBox box = SecretBox::with_random_key();
  SecretStore secrets(db, box);
  // Reads the raw columns behind SecretStore, so the test sees what is kept at rest rather than
  // what get returns.
  auto stored = [&](const std::string& key) {
    return db.read([&](Connection& c) {
      auto stmt = c.prepare("SELECT value, sealed FROM secrets WHERE key = ?1");
      stmt.bind(1, key);
      EXPECT_TRUE(stmt.step());
      return std::pair(stmt.text(0), stmt.integer(1));
    });
  };

  secrets.put("lark.appSecret", "s3cret");
  // The plaintext must not appear anywhere inside the stored value.
  EXPECT_EQ(stored("lark.appSecret").first.find("s3cret"), std::string::npos);
  EXPECT_EQ(secrets.get("lark.appSecret"), "s3cret");
  // Under another key (the key file lost) the secret is gone, not garbage.
  EXPECT_FALSE(SecretStore(db, SecretBox::with_random_key()).get("lark.appSecret"));

  db.write([](Connection& c) {
    // Inserts a row directly with no sealed flag given, the way an unsealed secret would sit in
    // the table.
    c.prepare("INSERT INTO secrets (key, value, updated_at) VALUES ('old', 'plain value', 0)").run();
  });
  // The first read returns the plaintext and rewrites the row sealed: the flag becomes 1, the
  // plaintext leaves the stored value, and a later read still returns it.
  EXPECT_EQ(secrets.get("old"), "plain value");
  EXPECT_EQ(stored("old").second, 1);
  EXPECT_EQ(stored("old").first.find("plain value"), std::string::npos);
  EXPECT_EQ(secrets.get("old"), "plain value");
}

TEST_F(StoreTest, StatementsBuiltAtRunTimeAreNotMistakenForEachOther) {
  Database db(db_path(), migrations());
  std::string sql;
  for (int n : {1, 2, 3}) {
    // Every pass rewrites the same string, so prepare may see the same address holding different
    // text; each pass must still get its own number back.
    sql = "SELECT " + std::to_string(n);  // the same buffer every time
    db.read([&](Connection& c) {
      auto stmt = c.prepare(sql.c_str());
      ASSERT_TRUE(stmt.step());
      EXPECT_EQ(stmt.integer(0), n);
    });
  }
}

TEST_F(StoreTest, PresenceKeepsTheLastKnownPosition) {
  Database db(db_path(), migrations());
  PresenceStore presence(db);
  presence.record({"v1", "a@example.com", "#/", 31.2, 121.5, "CN", "China · Shanghai"}, 1000);
  // The second report carries only a path and a time: email is cleared while lat and place keep
  // their earlier values.
  presence.record(
      {"v1", std::nullopt, "#/orders/search", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 2000);
  auto record = presence.find("v1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->path, "#/orders/search");
  EXPECT_FALSE(record->email);
  EXPECT_EQ(record->lat, 31.2);
  EXPECT_EQ(record->place, "China · Shanghai");
  EXPECT_EQ(record->last_seen_at, 2000);
}

TEST_F(StoreTest, MailOutboxListsNewestFirstIgnoringCase) {
  Database db(db_path(), migrations());
  MailOutbox outbox(db);
  // The addresses differ only in letter case; a lookup in a third casing matches both and lists
  // them newest first, time 2 before time 1.
  outbox.add({"Buyer@Example.com", "first", "a", 1});
  outbox.add({"buyer@example.com", "second", "b", 2});
  outbox.add({"other@example.com", "other", "c", 3});
  auto mails = outbox.sent_to("BUYER@example.com");
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].subject, "second");
  EXPECT_EQ(mails[1].subject, "first");
}

}  // namespace
}  // namespace morvik::store
