#pragma once
// Installer signatures: Ed25519ph (libsodium's multi-part crypto_sign_*), so a
// file of any size is signed and checked in one streaming pass. A signature
// file holds the 64-byte signature as 128 hex digits (surrounding white space
// allowed); a public key is 64 hex digits; a secret key file holds the 32-byte
// seed as 64 hex digits.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvik {

using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Seed = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// Texts after kVerifyFailed ("安装包校验失败: ").
inline constexpr std::string_view kNoPublicKey = "未配置更新签名公钥,无法验证安装包";
inline constexpr std::string_view kSignatureUnavailable = "无法获取签名: ";
inline constexpr std::string_view kSignatureMalformed = "签名格式无效";
inline constexpr std::string_view kSignatureMismatch = "签名与安装包不符";
inline constexpr std::string_view kInstallerUnreadable = "无法读取安装包: ";

// Exactly 2 × N hex digits after trimming ASCII white space; nothing otherwise.
std::optional<Ed25519PublicKey> parse_public_key(std::string_view text);
std::optional<Ed25519Seed> parse_seed(std::string_view text);
std::optional<Ed25519Signature> parse_signature(std::string_view text);

std::string to_hex(const unsigned char* bytes, std::size_t size);
template <std::size_t N>
std::string to_hex(const std::array<unsigned char, N>& bytes) {
  return to_hex(bytes.data(), N);
}

struct SigningKey {
  Ed25519Seed seed;
  Ed25519PublicKey public_key;
};
SigningKey new_signing_key();
SigningKey signing_key_from_seed(const Ed25519Seed& seed);

// The file's signature; the error names what could not be read.
Result<Ed25519Signature> sign_file(const std::string& path, const SigningKey& key);

// Fails with the text to show after kVerifyFailed.
Result<void> verify_file(const std::string& path, const Ed25519Signature& signature,
                         const Ed25519PublicKey& key);

}  // namespace morvik
