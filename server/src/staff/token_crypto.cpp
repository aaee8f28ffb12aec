/*
 * Wraps libsodium for the staff tokens: 64-character hex random tokens, decimal codes, SHA-256 and
 * HMAC-SHA-256 digests as lowercase hex, a random HMAC key, PKCE challenges and constant-time
 * comparison. Each entry point first calls ensure_sodium, which initialises the library once per
 * process, except is_token_shaped, which uses no library call.
 */
#include "staff/token_crypto.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace morvik::staff::crypto {

namespace {

void ensure_sodium() {
  // sodium_init runs once. If it fails, every later call throws again instead of retrying.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  // One extra byte for the NUL that sodium_bin2hex writes, removed again by pop_back.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

}  // namespace

std::string random_token() {
  ensure_sodium();
  // 32 bytes become 64 hex characters, exactly the shape is_token_shaped accepts.
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  std::string out = hex(bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

std::string random_digits(int count) {
  ensure_sodium();
  std::string digits;
  // randombytes_uniform(10) gives each digit equal weight, without modulo bias.
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return digits;
}

std::string sha256_hex(std::string_view text) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hex(digest, sizeof digest);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view text) {
  ensure_sodium();
  if (key.size() != crypto_auth_hmacsha256_KEYBYTES) throw std::invalid_argument("an HMAC key has 32 bytes");
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         reinterpret_cast<const unsigned char*>(key.data()));
  return hex(mac, sizeof mac);
}

std::string random_key() {
  ensure_sodium();
  std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

std::string pkce_challenge(std::string_view verifier) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length includes a terminating NUL, which the resize cuts off.
  std::string out(sodium_base64_ENCODED_LEN(sizeof digest, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), digest, sizeof digest, variant);
  out.resize(out.find('\0'));
  return out;
}

bool same_text(std::string_view a, std::string_view b) {
  ensure_sodium();
  // Sizes are compared first, and equal-sized inputs are compared in constant time.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool is_token_shaped(std::string_view token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace morvik::staff::crypto
