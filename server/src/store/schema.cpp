/*
 * Lists the database's schema migrations: each is a version number paired with an SQL script. The
 * scripts create tables and indexes, add or rename columns, rebuild tables in place or move data.
 * They build on one another: version 60 renames columns the orders table got in 4. Version 70
 * rebuilds the category tables made in 1 and 2 by copying their rows into new tables and renaming
 * them, and 96 does the same for chat pictures. Version 170 copies the delivered-line records of
 * 140 and 150 into one table before dropping them. Version numbers rise but skip values.
 */
#include "store/schema.hpp"

namespace morvik::store {

// The list is built once, on the first call, as a function-local static, and every caller gets the
// same vector by reference. C++ makes that first initialisation thread-safe. Entries stay in
// ascending version order, 1 through 170, so a script that reads, rebuilds or drops an earlier
// table comes after the one that made it.
const std::vector<Migration>& migrations() {
  // Some scripts carry data through a change. In 70, the ORDER BY clauses give the new ids the old
  // sort order, and subcategories find their category by code. In 91, UPDATE OR IGNORE skips a
  // rename whose new key already exists, and the DELETE then drops the leftover old key, so an
  // existing new-style value wins. In 170, 'accsmarket-123' matches the GLOB, and substr from
  // position 12 skips the eleven characters of 'accsmarket-', giving 'accsmarket/123'. NULLIF
  // turns a credential id of 0 into NULL, which marks a line already in the pool.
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
      {2, R"sql(
        -- The catalogue proper replaces the placeholder listing table.
        DROP TABLE products;

        -- Supplier subcategories of a platform (the platform picker's submenus).
        CREATE TABLE platform_subcategories (
          platform TEXT NOT NULL,
          name TEXT NOT NULL,
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          sort_order INTEGER NOT NULL DEFAULT 0,
          PRIMARY KEY (platform, name)
        );

        -- The shop's own products: 'social' ones sell types and variants,
        -- 'legacy' ones a single unit price in yuan cents from one pool.
        CREATE TABLE products (
          id INTEGER PRIMARY KEY,
          kind TEXT NOT NULL CHECK (kind IN ('social', 'legacy')),
          title TEXT NOT NULL,
          title_en TEXT,
          category TEXT,
          icon TEXT,
          pay_type TEXT,
          description_md TEXT,
          description_md_en TEXT,
          description_md_ja TEXT,
          description_md_ko TEXT,
          price_cents INTEGER,
          origin_price_cents INTEGER,
          pool_key TEXT,
          active INTEGER NOT NULL DEFAULT 1,
          created_at INTEGER NOT NULL,
          CHECK (kind = 'social' OR (price_cents IS NOT NULL AND pool_key IS NOT NULL))
        );

        -- Sellable types of a social product, keyed by subcategory; prices in USD cents.
        CREATE TABLE product_types (
          id INTEGER PRIMARY KEY,
          product_id INTEGER NOT NULL REFERENCES products (id) ON DELETE CASCADE,
          subcategory TEXT NOT NULL,
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          sell_price_cents INTEGER NOT NULL,
          origin_price_cents INTEGER,
          min_order_qty INTEGER NOT NULL DEFAULT 1 CHECK (min_order_qty >= 1),
          order_step INTEGER NOT NULL DEFAULT 1 CHECK (order_step >= 1),
          content TEXT,
          content_en TEXT,
          content_ja TEXT,
          content_ko TEXT,
          sort_order INTEGER NOT NULL DEFAULT 0,
          UNIQUE (product_id, subcategory)
        );

        -- Variants of a type. Pool variants are stocked by their credentials
        -- pool; direct ones are bought from a supplier when ordered and carry
        -- the supplier's stock and order limit (NULL: the stock).
        CREATE TABLE product_variants (
          id INTEGER PRIMARY KEY,
          type_id INTEGER NOT NULL REFERENCES product_types (id) ON DELETE CASCADE,
          external_id TEXT NOT NULL,
          logical_variant_id TEXT,
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          desc_zh TEXT,
          desc_en TEXT,
          sell_price_cents INTEGER,
          origin_price_cents INTEGER,
          sourcing_mode TEXT NOT NULL CHECK (sourcing_mode IN ('pool', 'direct')),
          pool_key TEXT,
          direct_stock INTEGER NOT NULL DEFAULT 0 CHECK (direct_stock >= 0),
          max_orderable_qty INTEGER,
          sort_order INTEGER NOT NULL DEFAULT 0,
          UNIQUE (type_id, external_id),
          CHECK (sourcing_mode = 'direct' OR pool_key IS NOT NULL)
        );

        -- One credential per unit; sold once, to one order.
        CREATE TABLE credentials (
          id INTEGER PRIMARY KEY,
          pool_key TEXT NOT NULL,
          secret TEXT NOT NULL,
          order_id TEXT,
          sold_at INTEGER,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX credentials_unsold ON credentials (pool_key, id) WHERE order_id IS NULL;
        CREATE INDEX credentials_order ON credentials (order_id) WHERE order_id IS NOT NULL;

        -- Items of the instant account supplier ("a-" ids); prices in USD cents.
        CREATE TABLE supplier_items (
          id INTEGER PRIMARY KEY,
          title TEXT NOT NULL,
          title_en TEXT,
          category TEXT,
          subcategory TEXT,
          pay_type TEXT,
          icon TEXT,
          min_price_cents INTEGER NOT NULL,
          max_price_cents INTEGER,
          total_stock INTEGER NOT NULL DEFAULT 0,
          rating REAL NOT NULL DEFAULT 0,
          reject_rate REAL NOT NULL DEFAULT 0,
          active INTEGER NOT NULL DEFAULT 1
        );

        -- The home page's ticker of paid orders.
        CREATE TABLE recent_purchases (
          id INTEGER PRIMARY KEY,
          email TEXT,
          quantity INTEGER NOT NULL,
          title TEXT NOT NULL,
          title_en TEXT,
          created_at INTEGER NOT NULL
        );
      )sql"},
      {3, R"sql(
        -- Customer accounts; the balance is in US cents and never negative.
        CREATE TABLE customers (
          id INTEGER PRIMARY KEY,
          email TEXT NOT NULL UNIQUE COLLATE NOCASE,
          password_hash TEXT,
          balance_cents INTEGER NOT NULL DEFAULT 0 CHECK (balance_cents >= 0),
          created_at INTEGER NOT NULL
        );

        -- Sessions by the SHA-256 of their token; the token itself is never stored.
        CREATE TABLE customer_sessions (
          token_hash TEXT PRIMARY KEY,
          customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE INDEX customer_sessions_customer ON customer_sessions (customer_id);

        -- The one live login or reset code per address, hashed.
        CREATE TABLE login_codes (
          email TEXT NOT NULL COLLATE NOCASE,
          purpose TEXT NOT NULL,
          code_hash TEXT NOT NULL,
          attempts INTEGER NOT NULL DEFAULT 0,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL,
          PRIMARY KEY (email, purpose)
        );
        CREATE INDEX login_codes_created ON login_codes (created_at);

        -- Code requests, kept a short while for the request limits.
        CREATE TABLE login_code_requests (
          id INTEGER PRIMARY KEY,
          email TEXT NOT NULL COLLATE NOCASE,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX login_code_requests_email ON login_code_requests (email, created_at);
        CREATE INDEX login_code_requests_created ON login_code_requests (created_at);

        -- Failed password logins per address (registered or not).
        CREATE TABLE password_failures (
          email TEXT PRIMARY KEY COLLATE NOCASE,
          failures INTEGER NOT NULL,
          window_start INTEGER NOT NULL
        );

        -- Every balance movement; per customer the deltas add up to the balance.
        CREATE TABLE ledger_entries (
          id INTEGER PRIMARY KEY,
          customer_id INTEGER NOT NULL REFERENCES customers (id),
          type TEXT NOT NULL,
          delta_cents INTEGER NOT NULL,
          balance_after_cents INTEGER NOT NULL,
          memo TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX ledger_entries_customer ON ledger_entries (customer_id, id);

        -- Wallet recharges; credited once, when credited_at is set.
        CREATE TABLE recharges (
          order_id TEXT PRIMARY KEY,
          customer_id INTEGER NOT NULL REFERENCES customers (id),
          amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
          pay_method TEXT NOT NULL,
          pay_currency TEXT,
          created_at INTEGER NOT NULL,
          credited_at INTEGER
        );
        CREATE INDEX recharges_customer ON recharges (customer_id, created_at);
      )sql"},
      {4, R"sql(
        -- Storefront orders. Amounts are cents of the order's currency: US
        -- cents for the shop's typed products, yuan cents for older ones.
        -- Title and delivery type are copied in, so a list still reads right
        -- after the product changes.
        CREATE TABLE orders (
          id INTEGER PRIMARY KEY,
          order_id TEXT NOT NULL UNIQUE,
          product_id INTEGER NOT NULL,
          subcategory TEXT,
          variant_external_id TEXT,
          logical_variant_id TEXT,
          variant_id INTEGER,
          title TEXT NOT NULL,
          title_en TEXT,
          pay_type TEXT,
          num INTEGER NOT NULL CHECK (num > 0),
          email TEXT NOT NULL COLLATE NOCASE,
          locale TEXT NOT NULL,
          currency TEXT NOT NULL CHECK (currency IN ('USD', 'CNY')),
          unit_price_cents INTEGER NOT NULL CHECK (unit_price_cents >= 0),
          total_cents INTEGER NOT NULL CHECK (total_cents >= 0),
          payment TEXT NOT NULL,
          pay_currency TEXT,
          sourcing_mode TEXT NOT NULL CHECK (sourcing_mode IN ('pool', 'direct')),
          pool_key TEXT,
          status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 2)),
          kami TEXT,
          fulfill_status TEXT CHECK (fulfill_status IN ('processing', 'delivered', 'failed', 'refunded')),
          -- Paid from outside but not delivered: staff owe the customer a refund.
          refund_due INTEGER NOT NULL DEFAULT 0,
          -- The account whose balance paid; refunds go back there.
          balance_customer_id INTEGER REFERENCES customers (id),
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL,
          paid_at INTEGER,
          fulfilled_at INTEGER
        );
        CREATE INDEX orders_email ON orders (email, id);
        CREATE INDEX orders_unpaid ON orders (expires_at) WHERE status = 0;
        CREATE INDEX orders_processing ON orders (id) WHERE fulfill_status = 'processing';

        -- Orders placed with the instant supplier, paid on its own page.
        CREATE TABLE supplier_orders (
          order_id TEXT PRIMARY KEY,
          item_id INTEGER NOT NULL,
          title TEXT NOT NULL,
          quantity INTEGER NOT NULL CHECK (quantity > 0),
          email TEXT NOT NULL,
          payment_system TEXT NOT NULL,
          amount_cents INTEGER NOT NULL,
          status TEXT NOT NULL CHECK (status IN ('pending', 'delivered')),
          created_at INTEGER NOT NULL,
          paid_at INTEGER
        );

        -- Mails the relay (SMTP) still has to carry; NULL when none was configured.
        ALTER TABLE mail_outbox ADD COLUMN relay_state TEXT;
        ALTER TABLE mail_outbox ADD COLUMN relay_attempts INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX mail_outbox_relay ON mail_outbox (id) WHERE relay_state = 'pending';
      )sql"},
      {5, R"sql(
        -- Support chat sessions. The id (128 random bits) is the customer's only
        -- key. `email` is the address the customer speaks for, `email_proven`
        -- that it came with the account's session token; `verified_email` the
        -- address proven with a mailed code, which counts only while it still
        -- equals `email`. `verified_order_id`: an order number the customer gave
        -- that was placed with `email`; it proves that one order only.
        CREATE TABLE support_sessions (
          id TEXT PRIMARY KEY,
          email TEXT COLLATE NOCASE,
          email_proven INTEGER NOT NULL DEFAULT 0,
          verified_email TEXT COLLATE NOCASE,
          verified_order_id TEXT,
          failed_verifications INTEGER NOT NULL DEFAULT 0,
          locale TEXT NOT NULL,
          page_path TEXT,
          status TEXT NOT NULL DEFAULT 'ai' CHECK (status IN ('ai', 'waiting_human', 'human', 'closed')),
          handoff_reason TEXT,
          agent_read_until_id INTEGER,
          created_at INTEGER NOT NULL,
          last_active_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE INDEX support_sessions_active ON support_sessions (status, last_active_at);

        CREATE TABLE support_messages (
          id INTEGER PRIMARY KEY,
          session_id TEXT NOT NULL REFERENCES support_sessions (id) ON DELETE CASCADE,
          role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'agent', 'system')),
          content TEXT NOT NULL,
          image_url TEXT,
          agent_name TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX support_messages_session ON support_messages (session_id, id);

        -- Frequently asked questions, both languages in one row.
        CREATE TABLE support_faqs (
          id INTEGER PRIMARY KEY,
          category TEXT,
          question_zh TEXT NOT NULL,
          answer_zh TEXT NOT NULL,
          question_en TEXT,
          answer_en TEXT,
          keywords TEXT NOT NULL DEFAULT '',
          sort_order INTEGER NOT NULL DEFAULT 0,
          enabled INTEGER NOT NULL DEFAULT 1
        );

        -- The one live e-mail code per session, hashed.
        CREATE TABLE support_email_codes (
          session_id TEXT PRIMARY KEY REFERENCES support_sessions (id) ON DELETE CASCADE,
          email TEXT NOT NULL COLLATE NOCASE,
          code_hash TEXT NOT NULL,
          attempts INTEGER NOT NULL DEFAULT 0,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE INDEX support_email_codes_email ON support_email_codes (email, created_at);

        -- Pictures sent in the chat, served back under their random name.
        CREATE TABLE support_images (
          id INTEGER PRIMARY KEY,
          name TEXT NOT NULL UNIQUE,
          session_id TEXT REFERENCES support_sessions (id) ON DELETE CASCADE,
          content_type TEXT NOT NULL,
          bytes BLOB NOT NULL,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX support_images_session ON support_images (session_id);
      )sql"},
      {13, R"sql(
        -- Code requests remember who asked, for the per-client limit.
        ALTER TABLE login_code_requests ADD COLUMN client TEXT NOT NULL DEFAULT '';
        CREATE INDEX login_code_requests_client ON login_code_requests (client, created_at);
      )sql"},
      {40, R"sql(
        -- AI model providers, tried by ascending priority, then id.
        CREATE TABLE ai_providers (
          id INTEGER PRIMARY KEY,
          name TEXT NOT NULL,
          base_url TEXT NOT NULL,
          models TEXT NOT NULL DEFAULT '[]',     -- JSON list of model names
          format TEXT NOT NULL DEFAULT 'openai' CHECK (format IN ('openai', 'anthropic')),
          currency TEXT NOT NULL DEFAULT '¥',
          priority INTEGER NOT NULL DEFAULT 0,
          enabled INTEGER NOT NULL DEFAULT 1,
          max_failures INTEGER NOT NULL DEFAULT 3 CHECK (max_failures >= 1),
          cooldown_seconds INTEGER NOT NULL DEFAULT 60 CHECK (cooldown_seconds >= 0),
          prices TEXT NOT NULL DEFAULT '{}',     -- JSON: model -> prices per million tokens
          created_at INTEGER NOT NULL,
          updated_at INTEGER NOT NULL
        );

        -- Provider keys, apart from every other setting and sealed with a key
        -- kept outside the database.
        CREATE TABLE ai_provider_keys (
          provider_id INTEGER PRIMARY KEY REFERENCES ai_providers (id) ON DELETE CASCADE,
          sealed TEXT NOT NULL,
          length INTEGER NOT NULL,
          updated_at INTEGER NOT NULL
        );

        -- Which provider and model an AI feature uses; features without a
        -- row use the whole chain.
        CREATE TABLE ai_feature_assignments (
          feature TEXT PRIMARY KEY,
          provider_id INTEGER REFERENCES ai_providers (id) ON DELETE SET NULL,
          model TEXT NOT NULL DEFAULT '',
          thinking TEXT NOT NULL DEFAULT 'follow' CHECK (thinking IN ('follow', 'on', 'off'))
        );

        -- One row per model call: written when the call starts (status 0),
        -- completed when it ends (1 success, 2 error).
        CREATE TABLE ai_usage (
          id INTEGER PRIMARY KEY,
          run_id TEXT NOT NULL,
          source TEXT NOT NULL,
          provider_id INTEGER,
          provider TEXT NOT NULL,
          model TEXT NOT NULL,
          status INTEGER NOT NULL DEFAULT 0,
          step INTEGER NOT NULL DEFAULT 1,
          task TEXT NOT NULL DEFAULT '',
          step_prompt TEXT NOT NULL DEFAULT '',
          input_tokens INTEGER NOT NULL DEFAULT 0,
          output_tokens INTEGER NOT NULL DEFAULT 0,
          cache_read_tokens INTEGER NOT NULL DEFAULT 0,
          cache_write_tokens INTEGER NOT NULL DEFAULT 0,
          duration_ms INTEGER NOT NULL DEFAULT 0,
          first_token_ms INTEGER,
          cost REAL NOT NULL DEFAULT 0,
          currency TEXT NOT NULL DEFAULT '',
          source_ip TEXT,
          source_country TEXT,
          error TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX ai_usage_created ON ai_usage (created_at);
        CREATE INDEX ai_usage_run ON ai_usage (run_id, id);

        -- The sandbox model's own state: the keys it accepts (as SHA-256)
        -- and what tests told it to do.
        CREATE TABLE sandbox_ai_keys (
          key_hash TEXT PRIMARY KEY,
          created_at INTEGER NOT NULL
        );
        CREATE TABLE sandbox_ai_control (
          model TEXT PRIMARY KEY,                -- '' for every model
          fail INTEGER NOT NULL DEFAULT 0,       -- calls still to fail
          garbage INTEGER NOT NULL DEFAULT 0,    -- calls still to answer with garbage
          cut INTEGER NOT NULL DEFAULT 0,        -- calls still to break off after the first piece
          delay_ms INTEGER NOT NULL DEFAULT 0
        );
      )sql"},
      {50, R"sql(
        -- Staff: an identity of their own, apart from customers. A member
        -- without a password signs in by mailed code or Lark only.
        CREATE TABLE staff (
          id INTEGER PRIMARY KEY,
          email TEXT NOT NULL UNIQUE,
          password_hash TEXT,
          created_at INTEGER NOT NULL
        );

        -- Admin tokens, kept as SHA-256 hashes; idle ones lapse.
        CREATE TABLE staff_sessions (
          token_hash TEXT PRIMARY KEY,
          staff_id INTEGER NOT NULL REFERENCES staff (id) ON DELETE CASCADE,
          created_at INTEGER NOT NULL,
          last_used_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE INDEX staff_sessions_staff ON staff_sessions (staff_id);
        CREATE INDEX staff_sessions_expiry ON staff_sessions (expires_at);

        -- One live code per address, asked for staff and strangers alike so
        -- that answers never tell who is staff; only staff get the mail.
        CREATE TABLE staff_login_codes (
          email TEXT PRIMARY KEY,
          code_hash TEXT NOT NULL,
          attempts INTEGER NOT NULL DEFAULT 0,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE staff_code_requests (
          id INTEGER PRIMARY KEY,
          email TEXT NOT NULL,
          client TEXT NOT NULL,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX staff_code_requests_email ON staff_code_requests (email, created_at);
        CREATE INDEX staff_code_requests_client ON staff_code_requests (client, created_at);

        -- Failed password logins per address and client, for the growing delay.
        CREATE TABLE staff_password_failures (
          email TEXT NOT NULL,
          client TEXT NOT NULL,
          failures INTEGER NOT NULL,
          last_failed_at INTEGER NOT NULL,
          PRIMARY KEY (email, client)
        ) WITHOUT ROWID;

        -- Lark sign-ins under way: the state we issued (hashed), the key the
        -- console polls with (hashed), and the outcome of the hand-off.
        CREATE TABLE lark_sign_ins (
          state_hash TEXT PRIMARY KEY,
          poll_hash TEXT NOT NULL UNIQUE,
          code_verifier TEXT NOT NULL,
          redirect_uri TEXT NOT NULL,
          client TEXT NOT NULL,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL,
          handed_off INTEGER NOT NULL DEFAULT 0,
          staff_id INTEGER REFERENCES staff (id) ON DELETE CASCADE,
          failure TEXT
        ) WITHOUT ROWID;
        CREATE INDEX lark_sign_ins_client ON lark_sign_ins (client, created_at);

        -- Secrets of outside services, apart from the ordinary settings.
        CREATE TABLE secrets (
          key TEXT PRIMARY KEY,
          value TEXT NOT NULL,
          updated_at INTEGER NOT NULL
        ) WITHOUT ROWID;

        -- The sandbox Lark counterpart: its authorisation codes and user tokens.
        CREATE TABLE sandbox_lark_codes (
          code_hash TEXT PRIMARY KEY,
          email TEXT NOT NULL,
          client_id TEXT NOT NULL,
          redirect_uri TEXT NOT NULL,
          code_challenge TEXT NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE sandbox_lark_tokens (
          token_hash TEXT PRIMARY KEY,
          email TEXT NOT NULL,
          expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
      )sql"},
      {60, R"sql(
        -- One name per concept: the product type an order is for, how many
        -- units, and the credentials delivered ("subcategory", "num" and
        -- "kami" are the wire's names for them).
        ALTER TABLE orders RENAME COLUMN subcategory TO product_type;
        ALTER TABLE orders RENAME COLUMN num TO quantity;
        ALTER TABLE orders RENAME COLUMN kami TO credentials;
      )sql"},
      {69, R"sql(
        -- Secrets are sealed from now on; rows written before stay plain
        -- until their first read seals them.
        ALTER TABLE secrets ADD COLUMN sealed INTEGER NOT NULL DEFAULT 0;
      )sql"},
      {70, R"sql(
        -- The category tree staff edit: ids so rows can move and codes can
        -- change, enable flags, content overrides (JSON maps from a base
        -- segment id to its replacement texts) and the subcategories' selling
        -- and restocking rules. Rebuilt in place; the storefront keeps reading
        -- the same tables.
        CREATE TABLE categories_new (
          id INTEGER PRIMARY KEY,
          code TEXT NOT NULL UNIQUE COLLATE NOCASE,
          icon TEXT NOT NULL DEFAULT '',
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          sort_order INTEGER NOT NULL DEFAULT 0,
          enabled INTEGER NOT NULL DEFAULT 1,
          content_override TEXT NOT NULL DEFAULT '{}'
        );
        INSERT INTO categories_new (code, icon, label_zh, label_en, label_ja, label_ko, sort_order)
          SELECT code, icon, label_zh, label_en, label_ja, label_ko, sort_order FROM platform_categories
          ORDER BY sort_order, code;

        CREATE TABLE subcategories_new (
          id INTEGER PRIMARY KEY,
          category_id INTEGER NOT NULL REFERENCES categories_new (id) ON DELETE CASCADE,
          code TEXT NOT NULL,
          label_zh TEXT,
          label_en TEXT,
          label_ja TEXT,
          label_ko TEXT,
          icon TEXT,                               -- NULL: the category's
          sort_order INTEGER NOT NULL DEFAULT 0,
          enabled INTEGER NOT NULL DEFAULT 1,
          auto_restock INTEGER NOT NULL DEFAULT 0,
          restock_threshold INTEGER NOT NULL DEFAULT 0 CHECK (restock_threshold >= 0),
          restock_qty INTEGER NOT NULL DEFAULT 0 CHECK (restock_qty >= 0),
          sourcing_mode TEXT NOT NULL DEFAULT 'pool' CHECK (sourcing_mode IN ('pool', 'direct')),
          -- Quantities a buyer may order: min_order_qty + k * order_step.
          min_order_qty INTEGER NOT NULL DEFAULT 1 CHECK (min_order_qty >= 1),
          order_step INTEGER NOT NULL DEFAULT 1 CHECK (order_step >= 1),
          content_override TEXT NOT NULL DEFAULT '{}',
          UNIQUE (category_id, code)
        );
        INSERT INTO subcategories_new (category_id, code, label_zh, label_en, label_ja, label_ko, sort_order)
          SELECT c.id, s.name, s.label_zh, s.label_en, s.label_ja, s.label_ko, s.sort_order
          FROM platform_subcategories s JOIN categories_new c ON c.code = s.platform
          ORDER BY s.platform, s.sort_order, s.name;

        DROP TABLE platform_subcategories;
        DROP TABLE platform_categories;
        ALTER TABLE categories_new RENAME TO platform_categories;
        ALTER TABLE subcategories_new RENAME TO platform_subcategories;
        CREATE INDEX platform_subcategories_category ON platform_subcategories (category_id, sort_order);

        -- The suppliers whose categories a subcategory maps to.
        CREATE TABLE suppliers (
          id INTEGER PRIMARY KEY,
          code TEXT NOT NULL UNIQUE,
          name TEXT NOT NULL
        );
        INSERT INTO suppliers (code, name) VALUES ('accsmarket', 'AccsMarket'), ('buyaccs', 'BuyAccs');

        -- One link per subcategory and supplier: the supplier-side category
        -- its items come from (NULL: not known yet).
        CREATE TABLE supplier_links (
          id INTEGER PRIMARY KEY,
          subcategory_id INTEGER NOT NULL REFERENCES platform_subcategories (id) ON DELETE CASCADE,
          supplier_id INTEGER NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,
          external_cat_id TEXT,
          enabled INTEGER NOT NULL DEFAULT 1,
          UNIQUE (subcategory_id, supplier_id)
        );

        -- The base product description as ordered segments (JSON list of
        -- {id, zh, en}); overrides replace segments by id.
        ALTER TABLE products ADD COLUMN content_segments TEXT;
      )sql"},
      {90, R"sql(
        -- The address a visitor last reported from, for the console's live view.
        ALTER TABLE presence ADD COLUMN ip TEXT;
      )sql"},
      {91, R"sql(
        -- The console edits settings by their stored names; the shop-wide
        -- switches take the names it groups them by.
        UPDATE OR IGNORE settings SET key = 'audit_mode' WHERE key = 'auditMode';
        UPDATE OR IGNORE settings SET key = 'customer_service_enabled' WHERE key = 'customerServiceEnabled';
        DELETE FROM settings WHERE key IN ('auditMode', 'customerServiceEnabled');

        -- System prompts edited by staff; a feature and locale without a row
        -- uses the built-in text.
        CREATE TABLE ai_prompts (
          feature TEXT NOT NULL,
          locale TEXT NOT NULL CHECK (locale IN ('zh', 'en')),
          content TEXT NOT NULL,
          updated_at INTEGER NOT NULL,
          PRIMARY KEY (feature, locale)
        ) WITHOUT ROWID;

      )sql"},
      {93, R"sql(
        -- The first answer of a repeatable request, kept a day by its key.
        CREATE TABLE idempotency_keys (
          scope TEXT NOT NULL,
          key TEXT NOT NULL,
          request_hash TEXT NOT NULL,
          answer TEXT NOT NULL,
          created_at INTEGER NOT NULL,
          PRIMARY KEY (scope, key)
        ) WITHOUT ROWID;
        CREATE INDEX idempotency_keys_age ON idempotency_keys (created_at);

        -- An unpaid order holds its units: pool credentials carry its
        -- order_id before they are sold (sold_at still empty); a
        -- direct-sourced order took its units off the supplier's stock.
        -- Both go back when the order times out.
        ALTER TABLE orders ADD COLUMN stock_held INTEGER NOT NULL DEFAULT 0;
      )sql"},
      {94, R"sql(
        -- Failed logins per account and client together ('password', or the
        -- code purpose): each client that keeps failing waits longer, the
        -- owner elsewhere is not held up.
        CREATE TABLE login_failures (
          kind TEXT NOT NULL,
          email TEXT NOT NULL COLLATE NOCASE,
          client TEXT NOT NULL,
          failures INTEGER NOT NULL,
          last_at INTEGER NOT NULL,
          PRIMARY KEY (kind, email, client)
        ) WITHOUT ROWID;
        CREATE INDEX login_failures_age ON login_failures (last_at);
      )sql"},
      {95, R"sql(
        -- Mails carrying a login code; their text is blanked once sent.
        ALTER TABLE mail_outbox ADD COLUMN secret INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX mail_outbox_age ON mail_outbox (created_at);
      )sql"},
      {96, R"sql(
        -- Chat pictures move out to files named by the service: a row keeps the
        -- name, its size and who sent it (for the upload limits); `bytes` stays
        -- only for pictures stored before, until the service moves them out.
        CREATE TABLE support_images_new (
          id INTEGER PRIMARY KEY,
          name TEXT NOT NULL UNIQUE,
          session_id TEXT REFERENCES support_sessions (id) ON DELETE CASCADE,
          content_type TEXT NOT NULL,
          size INTEGER NOT NULL,
          client TEXT NOT NULL DEFAULT '',
          bytes BLOB,
          created_at INTEGER NOT NULL
        );
        INSERT INTO support_images_new (id, name, session_id, content_type, size, bytes, created_at)
          SELECT id, name, session_id, content_type, length(bytes), bytes, created_at FROM support_images;
        DROP TABLE support_images;
        ALTER TABLE support_images_new RENAME TO support_images;
        CREATE INDEX support_images_session ON support_images (session_id, created_at);
        CREATE INDEX support_images_client ON support_images (client, created_at);
        CREATE INDEX support_images_inline ON support_images (id) WHERE bytes IS NOT NULL;
      )sql"},
      {97, R"sql(
        -- The console lists the orders whose refund staff owe.
        CREATE INDEX orders_refund_due ON orders (id) WHERE refund_due = 1;
      )sql"},
      {100, R"sql(
        -- What a storefront order's payment asks for (the provider's answer as
        -- JSON), so an unpaid order can be paid later from its detail page.
        CREATE TABLE order_payments (
          order_id TEXT PRIMARY KEY,
          details TEXT NOT NULL
        ) WITHOUT ROWID;
      )sql"},
      {101, R"sql(
        -- Skill packages of the staff assistant. Text files are kept as text;
        -- uploaded binary files as assets the file rows point at.
        CREATE TABLE ai_skills (
          slug TEXT PRIMARY KEY,
          name TEXT NOT NULL,
          description TEXT NOT NULL DEFAULT '',
          created_at INTEGER NOT NULL,
          updated_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE ai_skill_assets (
          id INTEGER PRIMARY KEY,
          slug TEXT NOT NULL REFERENCES ai_skills (slug) ON DELETE CASCADE,
          mime TEXT NOT NULL,
          data BLOB NOT NULL,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX ai_skill_assets_slug ON ai_skill_assets (slug);
        CREATE TABLE ai_skill_files (
          slug TEXT NOT NULL REFERENCES ai_skills (slug) ON DELETE CASCADE,
          path TEXT NOT NULL,
          content TEXT,
          asset_id INTEGER REFERENCES ai_skill_assets (id),
          PRIMARY KEY (slug, path)
        ) WITHOUT ROWID;
      )sql"},
      {106, R"sql(
        -- The support assistant's knowledge base: text chunks with their
        -- vectors. A rebuild writes a new generation and switches to it in one
        -- transaction, so answers always read one whole index.
        CREATE TABLE support_kb_chunks (
          id INTEGER PRIMARY KEY,
          generation INTEGER NOT NULL,
          source TEXT NOT NULL CHECK (source IN ('product', 'guide', 'faq', 'other')),
          locale TEXT NOT NULL CHECK (locale IN ('zh', 'en')),
          text TEXT NOT NULL,
          vector BLOB NOT NULL
        );
        CREATE INDEX support_kb_chunks_generation ON support_kb_chunks (generation, locale);

        -- Support guides written per product subcategory, for the knowledge base.
        CREATE TABLE support_guides (
          subcategory TEXT PRIMARY KEY,
          guide_zh TEXT NOT NULL,
          guide_en TEXT,
          generated_at INTEGER NOT NULL
        ) WITHOUT ROWID;

        -- What the sandbox chat platforms (Telegram, Lark) were sent.
        CREATE TABLE sandbox_chat_messages (
          id INTEGER PRIMARY KEY,
          platform TEXT NOT NULL,
          chat_id TEXT NOT NULL,
          text TEXT NOT NULL,
          created_at INTEGER NOT NULL
        );
      )sql"},
      {120, R"sql(
        -- After-sales. The supplier's order number of a direct order (inbound
        -- supplier mails name it), and the console's order list by date.
        ALTER TABLE orders ADD COLUMN supplier_order_no TEXT;
        CREATE INDEX orders_supplier_order_no ON orders (supplier_order_no) WHERE supplier_order_no IS NOT NULL;
        CREATE INDEX orders_direct ON orders (id) WHERE sourcing_mode = 'direct' AND status = 1;
        -- The sales dashboard reads paid orders by time.
        CREATE INDEX orders_paid_created ON orders (created_at) WHERE status = 1;

        -- Credentials staff sent again. One row per request: the key makes a
        -- repeated request (double click, retry) answer the first outcome.
        CREATE TABLE reissues (
          id INTEGER PRIMARY KEY,
          order_id TEXT NOT NULL,
          idempotency_key TEXT NOT NULL UNIQUE,
          status TEXT NOT NULL CHECK (status IN ('delivered', 'failed')),
          num INTEGER NOT NULL CHECK (num BETWEEN 1 AND 100),
          source TEXT NOT NULL,
          operator TEXT NOT NULL,
          note TEXT,
          error TEXT,
          kami TEXT,
          reissue_order_id TEXT,
          accs_note TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX reissues_order ON reissues (order_id, id);

        -- What the shop paid suppliers for direct orders; amounts in US cents.
        CREATE TABLE direct_procurements (
          id INTEGER PRIMARY KEY,
          order_id TEXT NOT NULL,
          supplier_order_no TEXT NOT NULL,
          account_email TEXT,
          account_balance_cents INTEGER,
          account_status INTEGER,
          partner_id TEXT,
          quantity INTEGER NOT NULL,
          unit_price_cents INTEGER NOT NULL,
          total_cents INTEGER NOT NULL,
          paid_network TEXT NOT NULL DEFAULT 'balance',
          status TEXT NOT NULL,
          delivered_at INTEGER,
          crypto_currency TEXT,
          crypto_amount TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX direct_procurements_order ON direct_procurements (order_id, id);

        -- Inbound supplier mails as the webhook accepted them: the delivery id
        -- refuses a replay, the rest is what the rules made of the mail.
        CREATE TABLE inbound_mails (
          id INTEGER PRIMARY KEY,
          delivery_id TEXT NOT NULL UNIQUE,
          received_at INTEGER NOT NULL,
          mail_from TEXT,
          mail_to TEXT,
          subject TEXT,
          rule_id TEXT,
          rule_name TEXT,
          dry_run INTEGER NOT NULL,
          outcome TEXT NOT NULL,
          order_no TEXT,
          order_id TEXT,
          kami TEXT,
          notice_target TEXT,
          notice_title TEXT,
          notice_text TEXT
        );
      )sql"},
      {130, R"sql(
        -- Base products as staff edit them: a picture address, SEO keywords,
        -- the stock typed by hand, the manual list order, and how a product
        -- bound to supplier sources prices itself (sell and struck-through
        -- prices are the supplier cost times these ratios).
        ALTER TABLE products ADD COLUMN image TEXT;
        ALTER TABLE products ADD COLUMN keywords TEXT NOT NULL DEFAULT '[]';
        ALTER TABLE products ADD COLUMN stock_typed INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE products ADD COLUMN subcategory TEXT;
        ALTER TABLE products ADD COLUMN supplier_id INTEGER REFERENCES suppliers (id) ON DELETE SET NULL;
        ALTER TABLE products ADD COLUMN markup_ratio REAL NOT NULL DEFAULT 2;
        ALTER TABLE products ADD COLUMN origin_ratio REAL NOT NULL DEFAULT 3;
        ALTER TABLE products ADD COLUMN intro_override TEXT NOT NULL DEFAULT 'kami';
        ALTER TABLE products ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0;

        -- Which supplier record an item of the synchronised catalogue belongs to.
        ALTER TABLE supplier_items ADD COLUMN supplier_id INTEGER REFERENCES suppliers (id) ON DELETE SET NULL;

        -- Types that a binding made: rebuilt from the supplier items whenever
        -- bindings, ratios or assignments change; staff's own types stay.
        ALTER TABLE product_types ADD COLUMN derived INTEGER NOT NULL DEFAULT 0;

        -- A base product sold through a supplier's category, one subcategory
        -- (NULL: all) or one logical variant of it (NULL: all). The first
        -- binding is the primary one. Removing what it points at removes it.
        CREATE TABLE product_bindings (
          id INTEGER PRIMARY KEY,
          product_id INTEGER NOT NULL REFERENCES products (id) ON DELETE CASCADE,
          supplier_id INTEGER NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,
          category_id INTEGER NOT NULL REFERENCES platform_categories (id) ON DELETE CASCADE,
          subcategory_id INTEGER REFERENCES platform_subcategories (id) ON DELETE CASCADE,
          logical_variant_id TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX product_bindings_product ON product_bindings (product_id, id);
      )sql"},
      {131, R"sql(
        -- Short variant names in four languages for supplier items ("a-" +
        -- item id): what buyers see now, and staff's drafts until promoted.
        CREATE TABLE variant_names (
          external_id TEXT PRIMARY KEY,
          live_zh TEXT,
          live_en TEXT,
          live_ja TEXT,
          live_ko TEXT,
          draft_zh TEXT,
          draft_en TEXT,
          draft_ja TEXT,
          draft_ko TEXT,
          updated_at INTEGER NOT NULL
        ) WITHOUT ROWID;
      )sql"},
      {140, R"sql(
        -- AccsMarket, the supplier marketplace. Accounts the service logs
        -- into; their passwords and session cookies are secrets, kept apart.
        CREATE TABLE accsmarket_accounts (
          id INTEGER PRIMARY KEY,
          email TEXT NOT NULL UNIQUE,
          session_valid INTEGER NOT NULL DEFAULT 0,
          last_login INTEGER,
          session_expires INTEGER,
          balance REAL,
          balance_updated_at INTEGER,
          last_blocked_at INTEGER,
          last_block_code TEXT,
          created_at INTEGER NOT NULL
        );

        -- The marketplace's catalogue as the last sync saw it; prices in USD.
        CREATE TABLE accsmarket_items (
          external_id INTEGER PRIMARY KEY,
          title TEXT NOT NULL,
          display_label_zh TEXT,
          url TEXT,
          category TEXT NOT NULL DEFAULT '',
          subcategory TEXT NOT NULL DEFAULT '',
          price REAL NOT NULL DEFAULT 0,
          stock INTEGER NOT NULL DEFAULT 0,
          rating REAL NOT NULL DEFAULT 0,
          reject_rate REAL NOT NULL DEFAULT 0,
          sales INTEGER NOT NULL DEFAULT 0,
          synced_at INTEGER NOT NULL
        );
        CREATE INDEX accsmarket_items_section ON accsmarket_items (category, subcategory);

        -- Seller offers of an item as last fetched, and how that fetch went.
        CREATE TABLE accsmarket_offers (
          external_id INTEGER NOT NULL,
          partner_id TEXT NOT NULL,
          price REAL NOT NULL,
          qty INTEGER NOT NULL,
          position INTEGER NOT NULL,
          PRIMARY KEY (external_id, partner_id)
        );
        CREATE TABLE accsmarket_offer_sync (
          external_id INTEGER PRIMARY KEY,
          status TEXT NOT NULL,
          last_synced_at INTEGER,
          last_attempted_at INTEGER,
          error TEXT,
          error_code TEXT
        );

        -- The one catalogue sync: where it is, so that it resumes after a stop.
        CREATE TABLE accsmarket_sync (
          id INTEGER PRIMARY KEY CHECK (id = 1),
          state TEXT NOT NULL CHECK (state IN ('running', 'stopped', 'finished')),
          tasks TEXT NOT NULL,
          task_index INTEGER NOT NULL DEFAULT 0,
          products_written INTEGER NOT NULL DEFAULT 0,
          titles_healed INTEGER NOT NULL DEFAULT 0,
          stopped_reason TEXT,
          started_at INTEGER NOT NULL,
          updated_at INTEGER NOT NULL,
          finished_at INTEGER
        );

        -- Purchases on the marketplace.
        CREATE TABLE accsmarket_orders (
          id INTEGER PRIMARY KEY,
          account_id INTEGER,
          accs_order_id TEXT UNIQUE,
          payment_id TEXT,
          external_id INTEGER,
          partner_id TEXT,
          product_title TEXT NOT NULL DEFAULT '',
          quantity INTEGER NOT NULL,
          total_price REAL NOT NULL DEFAULT 0,
          payment_system TEXT,
          status TEXT NOT NULL CHECK (status IN ('pending', 'paid', 'delivered', 'failed')),
          payment_url TEXT,
          delivered_data TEXT,
          deliver_error TEXT,
          delivered_at INTEGER,
          payment_created_at INTEGER,
          expire_estimate_at INTEGER,
          expires_at INTEGER,
          crypto_address TEXT,
          crypto_amount TEXT,
          crypto_currency TEXT,
          raw_response TEXT,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX accsmarket_orders_payment ON accsmarket_orders (payment_id);

        -- Every delivered line that went into the stock pool: a line enters
        -- once per order position, and the same credential never twice.
        CREATE TABLE accsmarket_stock_lines (
          id INTEGER PRIMARY KEY,
          order_id INTEGER NOT NULL,
          line_no INTEGER NOT NULL,
          line_hash TEXT NOT NULL UNIQUE,
          credential_id INTEGER NOT NULL,
          external_id INTEGER,
          partner_id TEXT,
          created_at INTEGER NOT NULL,
          UNIQUE (order_id, line_no)
        );
        CREATE INDEX accsmarket_stock_lines_item ON accsmarket_stock_lines (external_id, partner_id);

        CREATE TABLE accsmarket_recharges (
          id INTEGER PRIMARY KEY,
          account_id INTEGER NOT NULL,
          remote_id TEXT NOT NULL,
          sum_usd REAL NOT NULL,
          payment_system TEXT NOT NULL,
          arrived INTEGER NOT NULL DEFAULT 0,
          created_at INTEGER NOT NULL
        );

        -- The sandbox's marketplace (only used with --sandbox).
        CREATE TABLE sandbox_accs_accounts (
          email TEXT PRIMARY KEY,
          password_hash TEXT NOT NULL,
          salt TEXT NOT NULL,
          balance REAL NOT NULL DEFAULT 0
        );
        CREATE TABLE sandbox_accs_sessions (
          cookie_hash TEXT PRIMARY KEY,
          email TEXT NOT NULL,
          expires_at INTEGER NOT NULL
        );
        CREATE TABLE sandbox_accs_orders (
          order_id TEXT PRIMARY KEY,
          email TEXT NOT NULL,
          item_id INTEGER NOT NULL,
          title TEXT NOT NULL,
          partner_id TEXT NOT NULL,
          quantity INTEGER NOT NULL,
          total REAL NOT NULL,
          payment_id TEXT,
          status TEXT NOT NULL,
          credentials TEXT,
          paid_at INTEGER,
          deliver_at INTEGER,
          created_at INTEGER NOT NULL
        );
        CREATE TABLE sandbox_accs_payments (
          payment_id TEXT PRIMARY KEY,
          kind TEXT NOT NULL CHECK (kind IN ('order', 'recharge')),
          reference TEXT NOT NULL,
          email TEXT NOT NULL,
          amount_usd REAL NOT NULL,
          pay_currency TEXT NOT NULL,
          pay_address TEXT NOT NULL,
          pay_amount TEXT NOT NULL,
          status TEXT NOT NULL,
          created_at INTEGER NOT NULL,
          expires_at INTEGER NOT NULL
        );
        CREATE TABLE sandbox_accs_sold (
          item_id INTEGER NOT NULL,
          partner_id TEXT NOT NULL,
          sold INTEGER NOT NULL,
          PRIMARY KEY (item_id, partner_id)
        );
      )sql"},
      {150, R"sql(
        -- The BuyAccs supplier's goods as last synced, each filed under the
        -- subcategory whose supplier link named its supplier category. Each
        -- item stocks its own credentials pool ("buyaccs/" + goods id).
        CREATE TABLE buyaccs_items (
          id INTEGER PRIMARY KEY,
          external_id INTEGER NOT NULL UNIQUE,
          title TEXT NOT NULL,
          title_zh TEXT,
          display_label_zh TEXT,
          category TEXT NOT NULL,
          subcategory TEXT NOT NULL,
          supplier_category TEXT NOT NULL,
          price_cents INTEGER NOT NULL CHECK (price_cents >= 0),
          stock INTEGER NOT NULL DEFAULT 0 CHECK (stock >= 0),
          min_count INTEGER NOT NULL DEFAULT 1,
          reject_rate REAL NOT NULL DEFAULT 0,
          display_enabled INTEGER NOT NULL DEFAULT 0,
          url TEXT,
          pool_key TEXT NOT NULL,
          synced_at INTEGER NOT NULL
        );
        CREATE INDEX buyaccs_items_place ON buyaccs_items (category, subcategory);

        -- Stock purchases from BuyAccs; amounts in US cents.
        CREATE TABLE buyaccs_orders (
          id INTEGER PRIMARY KEY,
          item_id INTEGER NOT NULL REFERENCES buyaccs_items (id),
          title TEXT NOT NULL,
          pool_key TEXT NOT NULL,
          quantity INTEGER NOT NULL CHECK (quantity >= 1),
          unit_price_cents INTEGER NOT NULL,
          total_cents INTEGER NOT NULL,
          status TEXT NOT NULL CHECK (status IN ('pending', 'paid', 'delivered', 'failed')),
          supplier_order_no TEXT UNIQUE,
          delivered_lines INTEGER NOT NULL DEFAULT 0,
          error TEXT,
          created_at INTEGER NOT NULL,
          delivered_at INTEGER
        );
        CREATE INDEX buyaccs_orders_status ON buyaccs_orders (status, id);

        -- One row per delivered line of a purchase: the key lets a line into
        -- the pool once, however often the order is settled.
        CREATE TABLE buyaccs_delivered_lines (
          order_id INTEGER NOT NULL REFERENCES buyaccs_orders (id),
          line_no INTEGER NOT NULL,
          credential_id INTEGER,            -- NULL: the line was already in the pool
          PRIMARY KEY (order_id, line_no)
        ) WITHOUT ROWID;

        -- Looking a credential up in its pool, so none enters twice.
        CREATE INDEX credentials_pool_secret ON credentials (pool_key, secret);

        -- The NOVPROXY main account as last seen (its password, token and
        -- sub-users' passwords live in the secret store).
        CREATE TABLE novproxy_account (
          id INTEGER PRIMARY KEY CHECK (id = 1),
          username TEXT,
          last_login INTEGER,
          token_updated_at INTEGER,
          traffic_gb REAL,
          balance REAL,
          sub_user_count INTEGER,
          last_error TEXT,
          sub_users_fetched_at INTEGER
        );
        -- Low-traffic alarms sent, for the cool-down and the record.
        CREATE TABLE novproxy_alarms (
          id INTEGER PRIMARY KEY,
          sent_at INTEGER NOT NULL,
          low_count INTEGER NOT NULL,
          text TEXT NOT NULL
        );

        -- The sandbox's BuyAccs and NOVPROXY (counterparts of the real ones).
        CREATE TABLE sandbox_buyaccs_categories (
          id INTEGER NOT NULL,
          parent_id INTEGER NOT NULL DEFAULT 0,   -- 0: a top-level category
          name TEXT NOT NULL,
          alias TEXT NOT NULL DEFAULT '',
          PRIMARY KEY (parent_id, id)
        ) WITHOUT ROWID;
        CREATE TABLE sandbox_buyaccs_goods (
          id INTEGER PRIMARY KEY,
          category_id INTEGER NOT NULL,
          subcategory_id INTEGER,
          title TEXT NOT NULL,
          price_cents INTEGER NOT NULL,
          stock INTEGER NOT NULL,
          reject_rate REAL NOT NULL DEFAULT 0,
          min_count INTEGER NOT NULL DEFAULT 1
        );
        CREATE TABLE sandbox_buyaccs_orders (
          order_no TEXT PRIMARY KEY,
          goods_id INTEGER NOT NULL,
          count INTEGER NOT NULL,
          total_cents INTEGER NOT NULL,
          status TEXT NOT NULL,
          ready_at INTEGER NOT NULL,
          lines TEXT NOT NULL,
          created_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE sandbox_novproxy_sub_users (
          username TEXT PRIMARY KEY,
          password TEXT NOT NULL,
          cate TEXT NOT NULL,
          traffic_gb REAL NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE sandbox_novproxy_captchas (
          id TEXT PRIMARY KEY,
          answer TEXT NOT NULL,
          created_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE sandbox_novproxy_tokens (
          token TEXT PRIMARY KEY,
          created_at INTEGER NOT NULL
        ) WITHOUT ROWID;
      )sql"},
      {160, R"sql(
        -- Logical variants: one sellable variant merging equivalent supplier
        -- items (its members). Names, listing and pricing live here; the
        -- subcategory is the one its primary member is filed under.
        ALTER TABLE supplier_items ADD COLUMN supplier_code TEXT NOT NULL DEFAULT 'accsmarket';
        -- Local stock of an item: unsold credentials under this key.
        ALTER TABLE supplier_items ADD COLUMN pool_key TEXT;

        CREATE TABLE logical_variants (
          id INTEGER PRIMARY KEY,
          enabled INTEGER NOT NULL DEFAULT 1,
          label_zh TEXT,
          label_en TEXT,
          desc_zh TEXT,
          desc_en TEXT,
          sort_order INTEGER NOT NULL DEFAULT 0,
          sourcing_mode TEXT CHECK (sourcing_mode IS NULL OR sourcing_mode IN ('pool', 'direct')),
          pricing_mode TEXT NOT NULL DEFAULT 'max' CHECK (pricing_mode IN ('max', 'min', 'median', 'manual')),
          manual_cost_cents INTEGER CHECK (manual_cost_cents IS NULL OR manual_cost_cents >= 0),
          status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'pending_review')),
          -- A pending merge: the variant it would join (NULL: stay on its own)
          -- and how sure the automatic merge was.
          target_lv_id INTEGER,
          confidence REAL,
          created_at INTEGER NOT NULL
        );

        -- One row per item once it has been listed. lv_id NULL: staff took the
        -- item out of its variant; it is not sold until merged again.
        -- Position 0 of a variant is its primary (first choice on failover).
        CREATE TABLE logical_variant_members (
          external_id INTEGER PRIMARY KEY REFERENCES supplier_items (id) ON DELETE CASCADE,
          lv_id INTEGER REFERENCES logical_variants (id) ON DELETE SET NULL,
          position INTEGER NOT NULL DEFAULT 0,
          locked INTEGER NOT NULL DEFAULT 0
        );
        CREATE INDEX logical_variant_members_lv ON logical_variant_members (lv_id, position);

        -- Attributes the model read from an item's title; items with the same
        -- grouping key are the same thing to a buyer.
        CREATE TABLE supplier_item_attrs (
          external_id INTEGER PRIMARY KEY REFERENCES supplier_items (id) ON DELETE CASCADE,
          attrs TEXT NOT NULL,
          grouping_key TEXT NOT NULL,
          confidence REAL NOT NULL,
          extracted_at INTEGER NOT NULL
        );
      )sql"},
      {170, R"sql(
        -- Suppliers as one domain. A supplier item knows the supplier's own
        -- reference (AccsMarket item id, BuyAccs goods id), so what a purchase
        -- delivers lands in the pool of the item that stands for it; every
        -- item has a pool ("supplier-item-" + id unless set).
        ALTER TABLE supplier_items ADD COLUMN supplier_ref TEXT;
        CREATE UNIQUE INDEX supplier_items_ref ON supplier_items (supplier_code, supplier_ref)
          WHERE supplier_ref IS NOT NULL;
        UPDATE supplier_items SET pool_key = 'supplier-item-' || id WHERE pool_key IS NULL;

        -- One record of delivered lines for every supplier: a line of a
        -- purchase enters the pool once, however often it is seen.
        CREATE TABLE supplier_delivered_lines (
          supplier_code TEXT NOT NULL,
          order_id INTEGER NOT NULL,
          line_no INTEGER NOT NULL,
          credential_id INTEGER,            -- NULL: the line was already in the pool
          item_ref TEXT,
          partner_id TEXT,
          created_at INTEGER NOT NULL,
          PRIMARY KEY (supplier_code, order_id, line_no)
        ) WITHOUT ROWID;
        CREATE INDEX supplier_delivered_lines_item ON supplier_delivered_lines (supplier_code, item_ref, partner_id);
        INSERT INTO supplier_delivered_lines
          SELECT 'accsmarket', order_id, line_no, NULLIF(credential_id, 0), CAST(external_id AS TEXT), partner_id,
                 created_at
          FROM accsmarket_stock_lines;
        INSERT INTO supplier_delivered_lines
          SELECT 'buyaccs', d.order_id, d.line_no, d.credential_id, CAST(i.external_id AS TEXT), NULL,
                 COALESCE(o.delivered_at, o.created_at, 0)
          FROM buyaccs_delivered_lines d LEFT JOIN buyaccs_orders o ON o.id = d.order_id
          LEFT JOIN buyaccs_items i ON i.id = o.item_id;
        DROP TABLE accsmarket_stock_lines;
        DROP TABLE buyaccs_delivered_lines;

        -- A credential enters the pools once, whichever pool it was meant for.
        CREATE INDEX credentials_secret ON credentials (secret);

        -- AccsMarket pools take the one pool-key form, supplier code "/" reference.
        UPDATE credentials SET pool_key = 'accsmarket/' || substr(pool_key, 12)
          WHERE pool_key GLOB 'accsmarket-[0-9]*';

        -- Restock purchases that sales asked for: at most one in force per pool,
        -- until a sale finds the pool above its threshold again ('done').
        CREATE TABLE supplier_restocks (
          id INTEGER PRIMARY KEY,
          pool_key TEXT NOT NULL,
          supplier_code TEXT,
          supplier_ref TEXT,
          quantity INTEGER NOT NULL CHECK (quantity >= 1),
          state TEXT NOT NULL CHECK (state IN ('open', 'placed', 'failed', 'done')),
          detail TEXT,
          created_at INTEGER NOT NULL,
          placed_at INTEGER
        );
        CREATE UNIQUE INDEX supplier_restocks_live ON supplier_restocks (pool_key) WHERE state IN ('open', 'placed');
      )sql"},
  };
  // The list is returned by const reference to the static, so no copy is made per call and the
  // reference stays valid for the life of the program. After version 60, the orders columns are
  // named product_type, quantity and credentials, the names the Order struct's fields use. The
  // last columns orders gains here are version 93's stock_held and 120's supplier_order_no.
  return list;
}

}  // namespace morvik::store
