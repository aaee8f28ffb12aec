#include "store/schema.hpp"

namespace morvik::store {

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, R"sql(
        -- Service settings: one JSON value per key.
        CREATE TABLE settings (
          key TEXT PRIMARY KEY,
          value TEXT NOT NULL,
          updated_at INTEGER NOT NULL
        );

        -- Last presence report per visitor.
        CREATE TABLE presence (
          visitor_id TEXT PRIMARY KEY,
          email TEXT,
          path TEXT NOT NULL,
          lat REAL,
          lng REAL,
          geo_country TEXT,
          place TEXT,
          last_seen_at INTEGER NOT NULL
        );
        CREATE INDEX presence_last_seen ON presence (last_seen_at);

        -- Mails the service has sent (the sandbox mail provider reads them back).
        CREATE TABLE mail_outbox (
          id INTEGER PRIMARY KEY,
          recipient TEXT NOT NULL COLLATE NOCASE,
          subject TEXT NOT NULL,
          body TEXT NOT NULL,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX mail_outbox_recipient ON mail_outbox (recipient, created_at);

        -- Platform categories of the storefront.
        CREATE TABLE platform_categories (
          code TEXT PRIMARY KEY,
          icon TEXT NOT NULL DEFAULT '',
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          sort_order INTEGER NOT NULL DEFAULT 0
        );

        -- Products as the catalogue lists them.
        CREATE TABLE products (
          id TEXT PRIMARY KEY,
          title TEXT NOT NULL,
          title_en TEXT,
          category TEXT,
          subcategory TEXT,
          pay_type TEXT,
          icon TEXT,
          source TEXT NOT NULL DEFAULT 'own',
          min_price REAL NOT NULL DEFAULT 0,
          max_price REAL,
          total_stock INTEGER NOT NULL DEFAULT 0,
          rating REAL NOT NULL DEFAULT 0,
          reject_rate REAL NOT NULL DEFAULT 0,
          active INTEGER NOT NULL DEFAULT 1,
          created_at INTEGER NOT NULL
        );
      )sql"},
  };
  return list;
}

}  // namespace morvik::store
