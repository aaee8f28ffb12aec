/*
 * Looks up files in a constant, key-sorted table of Brotli streams and decompresses each file on
 * its first read. find binary-searches the entries. read maps an entry to its slot by position and
 * decompresses under that slot's once_flag, so concurrent first readers wait for one decompression
 * and all later readers share the same buffer.
 */
#include "core/bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace morvik {

const AssetEntry* AssetBundle::find(std::string_view key) const {
  // Relies on the entries being sorted by key; in an unsorted table, lookups miss keys that are
  // present.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

bool AssetBundle::contains(std::string_view key) const {
  return find(key) != nullptr;
}

AssetBytes AssetBundle::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return nullptr;
  std::call_once(slots_once_, [this] { slots_ = std::make_unique<Slot[]>(entries_.size()); });
  Slot& slot = slots_[static_cast<std::size_t>(entry - entries_.data())];
  // A failed decompression still completes the once, so a corrupt entry returns null on every read
  // and is never retried.
  std::call_once(slot.once, [&] {
    if (auto body = brotli_decompress(entry->brotli))
      slot.bytes = std::make_shared<const std::string>(std::move(*body));
  });
  return slot.bytes;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Text assets shrink three to five times; start there and grow as needed.
  std::string out(std::max<std::size_t>(stream.size() * 4, 4096), '\0');
  std::size_t written = 0;
  const uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    auto* next_out = reinterpret_cast<uint8_t*>(out.data()) + written;
    std::size_t avail_out = out.size() - written;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    // The buffer doubles each time it fills: a 1000-byte stream starts with 4096 bytes, then grows
    // to 8192, then 16384, until the output fits.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // Truncated input or bytes after the end of the stream: not a file of ours.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(written);
    return out;
  }
}

}  // namespace morvik
