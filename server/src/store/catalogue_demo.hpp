// The demo shop a sandbox service starts with: platforms, the shop's own
// products with stocked credentials pools, older yuan-priced products,
// supplier items and a few recent purchases.
#pragma once

#include "store/database.hpp"

namespace morvik::store {

// Fills an empty catalogue in one transaction; a catalogue that already holds
// any platform, product or supplier item is left alone. Returns whether it
// seeded.
bool seed_demo_shop(Database& db);

}  // namespace morvik::store
