/*
 * Keeps secrets encrypted at rest with AES-256-GCM and makes purpose-bound keyed hashes, all under
 * one 32-byte key held by SecretBox. The key comes either from fresh random bytes or from a hex
 * key file that is created on first use and read back later. seal and open share the byte layout
 * IV | ciphertext | tag and the gcm helper, and both pass lengths through int_size before OpenSSL
 * sees them. Local key copies are wiped with OPENSSL_cleanse once a box holds the key.
 */
#include "store/secret_box.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "channel/payload_transformer.hpp"

namespace morvik::store {

namespace {

// The IV length matches the AES-GCM default nonce size, so gcm can pass the IV to
// EVP_CipherInit_ex without setting a length first.
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Key and IV are set in a single init call, and the encrypt flag picks the direction; the context
// is freed when the returned pointer goes.
CipherContext gcm(const SecretBox::Key& key, const std::uint8_t* iv, bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || !EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv, encrypt ? 1 : 0))
    throw std::runtime_error("AES-GCM set-up failed");
  return ctx;
}

// OpenSSL takes lengths as int, so any size above half of INT_MAX is rejected before the cast
// instead of wrapping.
int int_size(std::size_t size) {
  if (size > INT_MAX / 2) throw std::runtime_error("secret too large");
  return static_cast<int>(size);
}

SecretBox::Key random_key() {
  SecretBox::Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random bytes");
  return key;
}

}  // namespace

// Each copy wipes its own key when it is destroyed, because copies are allowed by default.
SecretBox::~SecretBox() {
  OPENSSL_cleanse(key_.data(), key_.size());
}

// The key is derived in two steps: HMAC(key, purpose) gives a per-purpose key, and then HMAC(that
// key, text) gives the digest. The same text under different purposes therefore hashes
// differently. The result is always 64 lowercase hex digits.
std::string SecretBox::keyed_hash(std::string_view purpose, std::string_view text) const {
  auto hmac = [](const unsigned char* key, std::size_t key_size, std::string_view data, unsigned char* out) {
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key, static_cast<int>(key_size),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size))
      throw std::runtime_error("HMAC failed");
  };
  unsigned char derived[32], digest[32];
  hmac(key_.data(), key_.size(), purpose, derived);
  hmac(derived, sizeof derived, text, digest);
  OPENSSL_cleanse(derived, sizeof derived);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // The high nibble comes first, so a byte 0xA3 becomes "a3".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

SecretBox SecretBox::with_random_key() {
  Key key = random_key();
  SecretBox box(key);
  OPENSSL_cleanse(key.data(), key.size());
  return box;
}

SecretBox SecretBox::with_key_file(const std::filesystem::path& file) {
  // O_EXCL makes creation and the existence check one step: success means the file is new and must
  // receive a key, and EEXIST means one is already there to be read.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    Key key = random_key();
    std::string hex = channel::to_hex(key.data(), key.size()) + "\n";
    bool written =
        ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size()) && ::fsync(fd) == 0;
    ::close(fd);
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!written) {
      // A file that was not fully written is removed, so the next start creates it again instead
      // of failing on a partial key.
      std::filesystem::remove(file);
      throw std::runtime_error("cannot write the secrets key file " + file.string());
    }
    SecretBox box(key);
    OPENSSL_cleanse(key.data(), key.size());
    return box;
  }
  // Any failure other than the file already existing is fatal. Only the first line is read as the
  // key.
  if (errno != EEXIST) throw std::runtime_error("cannot create the secrets key file " + file.string());
  std::ifstream in(file);
  std::string hex;
  std::getline(in, hex);
  auto key = channel::PayloadKey::from_hex(hex);
  OPENSSL_cleanse(hex.data(), hex.size());
  if (!key)
    throw std::runtime_error("the secrets key file " + file.string() + " does not hold 64 hex digits");
  return SecretBox(key->bytes());
}

std::string SecretBox::seal(std::string_view secret) const {
  // The buffer holds 12 + n + 16 bytes because GCM ciphertext is as long as the plaintext. A
  // 5-byte secret gives 33 bytes, which is 66 hex digits.
  std::string out(kIvSize + secret.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  if (RAND_bytes(bytes, static_cast<int>(kIvSize)) != 1) throw std::runtime_error("no random bytes");
  CipherContext ctx = gcm(key_, bytes, true);
  int length = 0;
  if (!EVP_EncryptUpdate(ctx.get(), bytes + kIvSize, &length,
                         reinterpret_cast<const std::uint8_t*>(secret.data()), int_size(secret.size())) ||
      !EVP_EncryptFinal_ex(ctx.get(), bytes + kIvSize + length, &length) ||
      !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                           bytes + kIvSize + secret.size()))
    throw std::runtime_error("AES-GCM sealing failed");
  return channel::to_hex(bytes, out.size());
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
  std::string raw;
  // Input that is not hex, or that decodes to fewer than 28 bytes (IV plus tag), cannot be a
  // sealed value and yields none.
  if (!channel::from_hex(sealed, raw) || raw.size() < kIvSize + kTagSize) return std::nullopt;
  auto* bytes = reinterpret_cast<std::uint8_t*>(raw.data());
  std::size_t size = raw.size() - kIvSize - kTagSize;
  std::string secret(size, '\0');
  CipherContext ctx = gcm(key_, bytes, false);
  int length = 0;
  bool ok =
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<std::uint8_t*>(secret.data()), &length, bytes + kIvSize,
                        int_size(size)) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          bytes + kIvSize + size) &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<std::uint8_t*>(secret.data()) + length, &length) > 0;
  if (!ok) {
    // Plaintext that was already decrypted is wiped before it is discarded.
    OPENSSL_cleanse(secret.data(), secret.size());
    return std::nullopt;
  }
  return secret;
}

}  // namespace morvik::store
