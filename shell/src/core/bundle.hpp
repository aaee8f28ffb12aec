#pragma once
// The front end compiled into the executable: path key -> one Brotli stream.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvik {

struct AssetEntry {
  std::string_view key;  // "/index.html": path below the front-end build folder
  std::span<const unsigned char> brotli;
};

class AssetBundle {
 public:
  // `entries` must be sorted by key; the bundle tool writes them so.
  constexpr AssetBundle(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The uncompressed file, or nothing when the key is absent or its stream is
  // corrupt. Files are decompressed on every call; nothing is cached.
  std::optional<std::string> read(std::string_view key) const;
  bool contains(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }
  // "'sha256-<base64>'" of every script, ready for a Content-Security-Policy.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
};

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace morvik
