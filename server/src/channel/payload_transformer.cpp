/*
 * Seals texts for the channel with AES-256-GCM and opens them again, checking both the GCM tag and
 * a SHA-256 of the text. seal and seal_to draw fresh IV and pad bytes and hash the text, unless a
 * HashedText already carries its hash. They write the sealed bytes straight into the output string
 * as lowercase hexadecimal, and open reverses each step. Both directions take their cipher context
 * from gcm_context, which keeps one keyed context per thread and direction. The cipher and digest
 * are fetched once per process, and key copies and the random buffer are wiped with
 * OPENSSL_cleanse.
 */
#include "channel/payload_transformer.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace morvik::channel {

namespace {

// Sizes in bytes of the sealed layout: hash, GCM tag, IV and each random pad.
constexpr std::size_t kHashSize = 32;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kIvSize = 24;
constexpr std::size_t kPadSize = 16;  // random prefix and suffix each

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Fetched once: implicit fetching on every call costs more than a small seal.
const EVP_CIPHER* aes_256_gcm() {
  // A function-local static is initialised exactly once even when threads race on the first call,
  // and it is freed at exit.
  static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), &EVP_CIPHER_free);
  return cipher.get();
}
const EVP_MD* sha_256() {
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                  &EVP_MD_free);
  return md.get();
}

void sha256(const void* data, std::size_t size, std::uint8_t* out) {
  if (!EVP_Digest(data, size, out, nullptr, sha_256(), nullptr)) throw std::runtime_error("SHA-256 failed");
}

// EVP calls take int lengths, so any size above INT_MAX / 2 is refused with TransformError before
// the cast.
int int_size(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX / 2)) throw TransformError("Message too large");
  return static_cast<int>(size);
}

// One context per thread and direction, its key set up once: AES key
// expansion and the GHASH tables cost more than sealing a short text, so a
// message only sets its IV. The copy of the key is wiped with the thread.
struct ThreadCipher {
  CipherContext ctx;
  std::array<std::uint8_t, 32> key{};
  bool keyed = false;
  ~ThreadCipher() { OPENSSL_cleanse(key.data(), key.size()); }
};

// The returned context belongs to this thread and direction, and the next call in the same
// direction re-initialises it, so a caller must finish with it first. With the same key as last
// time only the IV is set; a different key rekeys the context and is remembered. Keys are compared
// with CRYPTO_memcmp, whose running time does not depend on where the bytes differ.
EVP_CIPHER_CTX* gcm_context(const std::array<std::uint8_t, 32>& key, const std::uint8_t* iv, bool encrypt) {
  thread_local ThreadCipher ciphers[2];
  ThreadCipher& cipher = ciphers[encrypt ? 1 : 0];
  const int enc = encrypt ? 1 : 0;
  // On first use on this thread, the cipher is chosen and the 24-byte IV length is set before any
  // IV is supplied, because OpenSSL takes the GCM IV length ahead of the IV.
  if (!cipher.ctx) {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr, enc) ||
        !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvSize), nullptr))
      throw std::runtime_error("AES-GCM set-up failed");
    cipher.ctx = std::move(ctx);
  }
  const bool same_key = cipher.keyed && CRYPTO_memcmp(cipher.key.data(), key.data(), key.size()) == 0;
  if (!EVP_CipherInit_ex(cipher.ctx.get(), nullptr, nullptr, same_key ? nullptr : key.data(), iv, enc)) {
    // A failed init may leave the context partly keyed, so the next call rekeys rather than
    // trusting the cached key.
    cipher.keyed = false;
    throw std::runtime_error("AES-GCM set-up failed");
  }
  if (!same_key) {
    cipher.key = key;
    cipher.keyed = true;
  }
  return cipher.ctx.get();
}

// Digit values by character, -1 for anything else; sealed texts are long,
// so this table pays.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return table;
}();

// Maps each byte value to its two lowercase digits, so 0xA7 maps to 'a' and '7'.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = {digits[i >> 4], digits[i & 0xF]};
  return table;
}();

}  // namespace

std::string to_hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0xF];
  }
  return out;
}

// Decodes every pair even after a bad digit and decides only at the end, so the loop has no branch
// on digit values. On false, bytes is filled but meaningless. The lo & 0xF keeps a -1 from setting
// the high bits of the byte.
bool from_hex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.resize(hex.size() / 2);
  int bad = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int hi = kHexValue[static_cast<unsigned char>(hex[2 * i])];
    int lo = kHexValue[static_cast<unsigned char>(hex[2 * i + 1])];
    bad |= hi | lo;  // any -1 sets the sign bit
    bytes[i] = static_cast<char>((hi << 4) | (lo & 0xF));
  }
  return bad >= 0;
}

// Anything other than exactly 64 digits is refused, so a key is always 32 bytes. The decoded
// temporary is wiped before returning.
std::optional<PayloadKey> PayloadKey::from_hex(std::string_view hex) {
  std::string bytes;
  if (hex.size() != 64 || !channel::from_hex(hex, bytes)) return std::nullopt;
  PayloadKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

PayloadKey::~PayloadKey() {
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

HashedText::HashedText(std::string t) : text(std::move(t)) {
  sha256(text.data(), text.size(), hash.data());
}

// The total is doubled for hexadecimal. A 10-byte text gives 2 × (32 + 16 + 10 + 16 + 16 + 24) =
// 228 digits, since GCM ciphertext is as long as its input.
std::size_t PayloadTransformer::sealed_size(std::size_t text_size) {
  return 2 * (kHashSize + kPadSize + text_size + kPadSize + kTagSize + kIvSize);
}

namespace {
SealNonces fresh_nonces() {
  // One call for all three: each call costs a getpid() and a lock.
  std::array<std::uint8_t, kIvSize + 2 * kPadSize> random;
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
    throw std::runtime_error("No cryptographic random source");
  SealNonces nonces;
  // The random block is split as IV, then prefix pad, then suffix pad.
  std::copy_n(random.begin(), kIvSize, nonces.iv.begin());
  std::copy_n(random.begin() + kIvSize, kPadSize, nonces.prefix.begin());
  std::copy_n(random.begin() + kIvSize + kPadSize, kPadSize, nonces.suffix.begin());
  OPENSSL_cleanse(random.data(), random.size());
  return nonces;
}
}  // namespace

std::string PayloadTransformer::seal(std::string_view text) const {
  return seal(text, fresh_nonces());
}

std::string PayloadTransformer::seal(std::string_view text, const SealNonces& nonces) const {
  std::uint8_t hash[kHashSize];
  sha256(text.data(), text.size(), hash);
  std::string sealed;
  seal_to(sealed, text, hash, nonces);
  return sealed;
}

void PayloadTransformer::seal_to(std::string& out, const HashedText& text) const {
  seal_to(out, text.text, text.hash.data(), fresh_nonces());
}

void PayloadTransformer::seal_to(std::string& out, std::string_view text, const std::uint8_t* hash,
                                 const SealNonces& nonces) const {
  const std::size_t binary_size = sealed_size(text.size()) / 2;
  // Sealed into the back half of the hexadecimal's place at the end of out,
  // then spelled out in place from the front: no buffer of its own, no copy.
  const std::size_t start = out.size();
  out.resize(start + 2 * binary_size);
  char* hex = out.data() + start;
  auto* binary = reinterpret_cast<std::uint8_t*>(hex) + binary_size;

  // The hash leads in clear; only the padded text is encrypted.
  std::copy_n(hash, kHashSize, binary);
  EVP_CIPHER_CTX* ctx = gcm_context(key_.bytes(), nonces.iv.data(), true);
  std::uint8_t* cursor = binary + kHashSize;
  int written = 0;
  auto update = [&](const void* data, std::size_t size) {
    if (!EVP_EncryptUpdate(ctx, cursor, &written, static_cast<const unsigned char*>(data), int_size(size)))
      throw std::runtime_error("AES-GCM encryption failed");
    cursor += written;
  };
  // Prefix, text and suffix are fed as one stream, so the ciphertext is their concatenation in
  // that order.
  update(nonces.prefix.data(), kPadSize);
  update(text.data(), text.size());
  update(nonces.suffix.data(), kPadSize);
  if (!EVP_EncryptFinal_ex(ctx, cursor, &written)) throw std::runtime_error("AES-GCM encryption failed");
  cursor += written;
  if (!EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cursor))
    throw std::runtime_error("AES-GCM tag failed");
  // The IV goes last, after the 16-byte tag written just before it.
  std::copy(nonces.iv.begin(), nonces.iv.end(), cursor + kTagSize);
  // Byte i sits at binary_size + i and its digits go to 2i and 2i + 1, never
  // past it. Two digits per table entry: one load and one store a byte.
  for (std::size_t i = 0; i < binary_size; ++i) std::memcpy(hex + 2 * i, kHexPairs[binary[i]].data(), 2);
}

std::string PayloadTransformer::open(std::string_view sealed) const {
  std::string bytes;
  if (!from_hex(sealed, bytes)) throw TransformError("Invalid hexadecimal text");
  // 72 bytes is hash, tag and IV around an empty ciphertext. The pads are checked only after
  // authentication has passed.
  if (bytes.size() < kHashSize + kTagSize + kIvSize) throw TransformError("Sealed message too short");
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The layout is read from the end: the IV is the last 24 bytes and the tag the 16 before it. The
  // hash is the first 32 bytes, and the ciphertext is whatever lies between.
  const std::uint8_t* iv = in + bytes.size() - kIvSize;
  const std::size_t cipher_size = bytes.size() - kHashSize - kTagSize - kIvSize;
  const std::uint8_t* tag = iv - kTagSize;

  std::string plain(cipher_size, '\0');
  EVP_CIPHER_CTX* ctx = gcm_context(key_.bytes(), iv, false);
  int written = 0;
  // The tag is set after the ciphertext is fed but before Final, which is where GCM compares it.
  // Until Final succeeds, plain holds unverified bytes that are never returned.
  if (!EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &written, in + kHashSize,
                         int_size(cipher_size)) ||
      !EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                           const_cast<std::uint8_t*>(tag)))
    throw TransformError("Sealed message failed authentication");
  int final_written = 0;
  if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + written, &final_written) != 1)
    throw TransformError("Sealed message failed authentication");
  // A message built by seal always carries both 16-byte pads, so an authenticated ciphertext
  // shorter than 32 bytes is refused here.
  if (cipher_size < 2 * kPadSize) throw TransformError("Sealed message too short");

  std::string text = plain.substr(kPadSize, cipher_size - 2 * kPadSize);
  std::uint8_t hash[kHashSize];
  sha256(text.data(), text.size(), hash);
  // Compares the clear hash at the front with the hash of the decrypted text, in constant time.
  if (CRYPTO_memcmp(hash, in, kHashSize) != 0) throw TransformError("Hash check failed");
  return text;
}

// Structured decoding errors are rethrown as TransformError, so callers catch one type for any bad
// message.
structured::Value PayloadTransformer::deserialize(std::string_view sealed) const {
  std::string text = open(sealed);
  try {
    return structured::decode(text);
  } catch (const structured::StructuredError& e) {
    throw TransformError(e.what());
  }
}

}  // namespace morvik::channel
