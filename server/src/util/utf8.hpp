// UTF-8 text as people count it.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvik::util {

// Characters (code points), not bytes: "张三" is 2.
inline std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace morvik::util
