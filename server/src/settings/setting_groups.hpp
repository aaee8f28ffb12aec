// The cards the console's settings editor groups stored keys into: a table
// of exact keys first, then the first matching prefix, else "other".
#pragma once

#include <string_view>
#include <vector>

namespace morvik::settings {

// The groups in the editor's fixed order.
const std::vector<std::string_view>& setting_groups();

// The group of a key (trimmed first).
std::string_view group_of(std::string_view key);

}  // namespace morvik::settings
