// The stores over one database, as handlers receive them.
#pragma once

#include "store/account_store.hpp"
#include "store/catalogue_store.hpp"
#include "store/database.hpp"
#include "store/idempotency_store.hpp"
#include "store/mail_outbox.hpp"
#include "store/orders_store.hpp"
#include "store/presence_store.hpp"
#include "store/settings_store.hpp"
#include "store/support_store.hpp"

namespace morvik::store {

// Every store holds a reference to the same Database, so the Database must outlive this struct.
// The stores are built in the order they are declared.
struct Stores {
  explicit Stores(Database& db)
      : settings(db),
        presence(db),
        mail(db),
        catalogue(db),
        accounts(db),
        support(db),
        orders(db),
        idempotency(db) {}
  SettingsStore settings;
  PresenceStore presence;
  MailOutbox mail;
  CatalogueStore catalogue;
  AccountStore accounts;
  SupportStore support;
  OrdersStore orders;
  IdempotencyStore idempotency;
};

}  // namespace morvik::store
