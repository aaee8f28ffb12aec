/*
 * Parses hex-encoded Ed25519 keys and signatures, and signs or verifies whole files with
 * libsodium. A file is streamed in 1 MiB blocks through libsodium's incremental signing state
 * rather than held in memory. Secret keys are rebuilt from the 32-byte seed only for the call that
 * needs them and are wiped afterwards. Each public entry point initialises libsodium first.
 */
#include "update/signature.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace morvik {
namespace {

// The fixed-size array types depend on these byte counts; a libsodium with other sizes does not
// compile.
static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SEEDBYTES == 32 && crypto_sign_BYTES == 64);

void init_sodium() {
  // sodium_init returns 1 when libsodium is already initialised, so repeated calls succeed; only a
  // negative result throws.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <std::size_t N>
std::optional<std::array<unsigned char, N>> parse_hex(std::string_view text) {
  text = trim(text);
  // After trimming, the text must hold exactly 2N hex digits in either case: for N = 32 that is 64
  // digits, and a "0x" prefix or inner spaces fail.
  if (text.size() != 2 * N) return std::nullopt;
  std::array<unsigned char, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, 'a' and '7' give 10 << 4 | 7 = 0xa7.
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return bytes;
}

std::filesystem::path native_path(const std::string& utf8) {
  // Built from char8_t so the bytes are read as UTF-8 rather than in the local narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Feeds the whole file to `state`; fails with the system's description.
Result<void> hash_file(const std::string& path, crypto_sign_state& state) {
  std::ifstream file(native_path(path), std::ios::binary);
  if (!file) return Error{std::strerror(errno)};
  std::vector<char> buffer(1 << 20);
  // The last read is usually short and sets eof and fail, but gcount still reports the bytes it
  // got, so they are hashed before the loop ends.
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    auto got = file.gcount();
    if (got > 0)
      crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                         static_cast<unsigned long long>(got));
  }
  // A loop that ends for any reason other than end of file is a read error.
  if (!file.eof()) return Error{std::strerror(errno)};
  return {};
}

}  // namespace

std::optional<Ed25519PublicKey> parse_public_key(std::string_view text) {
  return parse_hex<32>(text);
}
std::optional<Ed25519Seed> parse_seed(std::string_view text) {
  return parse_hex<32>(text);
}
std::optional<Ed25519Signature> parse_signature(std::string_view text) {
  return parse_hex<64>(text);
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

SigningKey new_signing_key() {
  init_sodium();
  Ed25519Seed seed;
  randombytes_buf(seed.data(), seed.size());
  SigningKey key = signing_key_from_seed(seed);
  // The key holds its own copy of the seed, so the local one is wiped.
  sodium_memzero(seed.data(), seed.size());
  return key;
}

SigningKey signing_key_from_seed(const Ed25519Seed& seed) {
  init_sodium();
  SigningKey key{seed, {}};
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(key.public_key.data(), secret, seed.data());
  sodium_memzero(secret, sizeof secret);
  return key;
}

Result<Ed25519Signature> sign_file(const std::string& path, const SigningKey& key) {
  init_sodium();
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  Ed25519PublicKey public_key;
  crypto_sign_seed_keypair(public_key.data(), secret, key.seed.data());
  crypto_sign_state state;
  crypto_sign_init(&state);
  auto hashed = hash_file(path, state);
  Ed25519Signature signature{};
  // A signature is created only when the whole file was hashed; the secret is wiped on both paths.
  if (hashed) crypto_sign_final_create(&state, signature.data(), nullptr, secret);
  sodium_memzero(secret, sizeof secret);
  if (!hashed) return Error{"cannot read " + path + ": " + hashed.error().message};
  return signature;
}

Result<void> verify_file(const std::string& path, const Ed25519Signature& signature,
                         const Ed25519PublicKey& key) {
  init_sodium();
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (auto hashed = hash_file(path, state); !hashed)
    return Error{std::string(kInstallerUnreadable) + hashed.error().message};
  // final_verify takes a non-const signature in libsodium's API.
  Ed25519Signature copy = signature;
  // A nonzero result covers every mismatch: a changed file, a different key or a corrupted
  // signature.
  if (crypto_sign_final_verify(&state, copy.data(), key.data()) != 0)
    return Error{std::string(kSignatureMismatch)};
  return {};
}

}  // namespace morvik
