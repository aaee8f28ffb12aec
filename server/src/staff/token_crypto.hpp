// Random tokens, hashes and keyed hashes (libsodium) for staff sign-in and
// its sandbox counterpart.
#pragma once

#include <string>
#include <string_view>

namespace morvik::staff::crypto {

// 256 random bits as 64 lower-case hex digits.
std::string random_token();
// `count` random decimal digits.
std::string random_digits(int count);
// Lower-case hex of SHA-256.
std::string sha256_hex(std::string_view text);
// HMAC-SHA-256 under a 32-byte key, as hex.
std::string hmac_sha256_hex(std::string_view key, std::string_view text);
// 32 random bytes for a keyed hash.
std::string random_key();
// Unpadded base64url (RFC 4648 §5) of SHA-256: the PKCE S256 challenge.
std::string pkce_challenge(std::string_view verifier);
// Compares without leaking where two texts differ.
bool same_text(std::string_view a, std::string_view b);
// 64 lower-case hex digits, as random_token() makes them.
bool is_token_shaped(std::string_view token);

}  // namespace morvik::staff::crypto
