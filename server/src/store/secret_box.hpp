// Secrets at rest (provider keys): AES-256-GCM under a key that lives outside
// the database, so a copied database or backup does not give the keys away.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvik::store {

class SecretBox {
 public:
  using Key = std::array<std::uint8_t, 32>;

  explicit SecretBox(const Key& key) : key_(key) {}
  ~SecretBox();
  SecretBox(const SecretBox&) = default;
  SecretBox& operator=(const SecretBox&) = default;

  // A fresh random key: what was sealed is lost with the process.
  static SecretBox with_random_key();
  // The key in `file` (64 hexadecimal digits), created readable by the owner
  // only when missing. Throws std::runtime_error when it cannot be read or made.
  static SecretBox with_key_file(const std::filesystem::path& file);

  // Hexadecimal of IV | ciphertext | tag; a new IV every time.
  std::string seal(std::string_view secret) const;
  // None when the text was not sealed with this key or was altered.
  std::optional<std::string> open(std::string_view sealed) const;
  // HMAC-SHA-256 (hexadecimal) under a key derived from this one for
  // `purpose`: a copied database alone cannot test guesses against it.
  std::string keyed_hash(std::string_view purpose, std::string_view text) const;

 private:
  Key key_;
};

}  // namespace morvik::store
