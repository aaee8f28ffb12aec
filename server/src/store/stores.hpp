// The stores over one database, as handlers receive them.
#pragma once

#include "store/catalogue_store.hpp"
#include "store/database.hpp"
#include "store/mail_outbox.hpp"
#include "store/presence_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::store {

struct Stores {
  explicit Stores(Database& db) : settings(db), presence(db), mail(db), catalogue(db) {}
  SettingsStore settings;
  PresenceStore presence;
  MailOutbox mail;
  CatalogueStore catalogue;
};

}  // namespace morvik::store
