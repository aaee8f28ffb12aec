#pragma once
// The front end compiled into the executable: path key -> one Brotli stream.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvik {

// A decompressed file, shared by every request that asks for it.
using AssetBytes = std::shared_ptr<const std::string>;

struct AssetEntry {
  std::string_view key;  // "/index.html": path below the front-end build folder
  std::span<const unsigned char> brotli;
};

class AssetBundle {
 public:
  // `entries` must be sorted by key; the bundle tool writes them so.
  constexpr AssetBundle(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The uncompressed file, or null when the key is absent or its stream is
  // corrupt. A file is decompressed on its first read only, so the page's
  // first load pays for it once and reloads not at all.
  AssetBytes read(std::string_view key) const;
  bool contains(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }
  // "'sha256-<base64>'" of every script, ready for a Content-Security-Policy.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  struct Slot {
    std::once_flag once;
    AssetBytes bytes;
  };

  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
  // One per entry, made on the first read: the bundle itself is constant data.
  mutable std::once_flag slots_once_;
  mutable std::unique_ptr<Slot[]> slots_;
};

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace morvik
