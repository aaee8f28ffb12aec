// The sealed channel: every procedure input, result and error crosses the
// wire as SHA-256(text) | AES-256-GCM(prefix | text | suffix) | tag | IV,
// written as hexadecimal, where text is the value's structured JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channel/structured_value.hpp"

namespace morvik::channel {

// Any failure of opening or decoding a sealed message.
class TransformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 32-byte payload key. Never printed; wiped when destroyed.
class PayloadKey {
 public:
  // Exactly 64 hexadecimal digits, either case.
  static std::optional<PayloadKey> from_hex(std::string_view hex);
  PayloadKey(const PayloadKey&) = default;
  PayloadKey& operator=(const PayloadKey&) = default;
  ~PayloadKey();
  const std::array<std::uint8_t, 32>& bytes() const { return bytes_; }

 private:
  PayloadKey() = default;
  std::array<std::uint8_t, 32> bytes_{};
};

// The random parts of one sealed message; fresh for every message unless a
// test pins them.
struct SealNonces {
  std::array<std::uint8_t, 24> iv;
  std::array<std::uint8_t, 16> prefix;
  std::array<std::uint8_t, 16> suffix;
};

// A text to seal together with its SHA-256, worked out once: an answer kept
// for many callers is hashed when it is made, not every time it is sealed.
struct HashedText {
  explicit HashedText(std::string text);
  std::string text;
  std::array<std::uint8_t, 32> hash;
};

class PayloadTransformer {
 public:
  explicit PayloadTransformer(const PayloadKey& key) : key_(key) {}

  std::string serialize(const structured::Value& value) const { return seal(structured::encode(value)); }
  // Throws TransformError on a bad seal or a bad structured JSON text.
  structured::Value deserialize(std::string_view sealed) const;

  std::string seal(std::string_view text) const;
  std::string seal(std::string_view text, const SealNonces& nonces) const;
  // Appends the sealed hexadecimal of text to out, with fresh nonces.
  void seal_to(std::string& out, const HashedText& text) const;
  // The length of a sealed text of text_size bytes.
  static std::size_t sealed_size(std::size_t text_size);
  // The text inside a sealed message; throws TransformError.
  std::string open(std::string_view sealed) const;

 private:
  void seal_to(std::string& out, std::string_view text, const std::uint8_t* hash,
               const SealNonces& nonces) const;
  PayloadKey key_;
};

// Lowercase hexadecimal of bytes; decode accepts either case and fails on an
// odd length or a non-digit.
std::string to_hex(const std::uint8_t* data, std::size_t size);
bool from_hex(std::string_view hex, std::string& bytes);

}  // namespace morvik::channel
