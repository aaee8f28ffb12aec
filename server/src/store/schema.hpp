#pragma once

#include <vector>

#include "store/database.hpp"

namespace morvik::store {

// The schema, one migration per change, in order. Never edit a migration
// that has shipped; add a new one.
const std::vector<Migration>& migrations();

}  // namespace morvik::store
