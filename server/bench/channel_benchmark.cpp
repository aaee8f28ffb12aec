// Sealing and opening through the payload transformer against the bare
// cryptography over the same bytes (AES-256-GCM with a 24-byte IV plus
// SHA-256), for values of 1 KiB, 16 KiB and 256 KiB. The ratio of each pair
// is the cost of structured JSON, hexadecimal and copying.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "channel/payload_transformer.hpp"

namespace {

using morvik::channel::PayloadKey;
using morvik::channel::PayloadTransformer;
using morvik::structured::Value;

// Built once on first call and shared by the transformer benchmarks and RawSeal, so both sides
// encrypt under the same key bytes. Sixty-four hexadecimal digits give the 32 bytes that AES-256
// needs. The optional from from_hex is dereferenced without a check, so it relies on from_hex
// accepting this string.
const PayloadKey& key() {
  static const PayloadKey k = *PayloadKey::from_hex(std::string(64, '3'));
  return k;
}

// An object whose structured JSON is about `size` bytes: a list of catalogue-like rows.
Value value_of_size(std::size_t size) {
  Value items = Value::array();
  std::size_t approx = 0;
  // Each row counts as 60 bytes, so the loop stops once the estimate reaches size. For 1024 it
  // adds 18 rows (17 rows reach 1020, the 18th reaches 1080). The real length drifts from the
  // estimate because the digits in i and in the price vary.
  for (int i = 0; approx < size; ++i) {
    items.push(Value::object({{"id", "p" + std::to_string(i)},
                              {"title", "商品 " + std::to_string(i)},
                              {"stock", i},
                              {"price", 1.25 * i}}));
    approx += 60;
  }
  return Value::object({{"items", items}});
}

// The value is built before the timed loop, so only serialize is measured. Bytes processed come
// from the requested size, not the actual encoded length, so throughput is relative to the
// argument.
void BM_Serialize(benchmark::State& state) {
  PayloadTransformer transformer(key());
  Value value = value_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(transformer.serialize(value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Deserialize(benchmark::State& state) {
  PayloadTransformer transformer(key());
  // Sealed once outside the loop; each iteration opens the same string.
  std::string sealed = transformer.serialize(value_of_size(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(transformer.deserialize(sealed));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The cryptography alone: SHA-256 of the text and AES-256-GCM over prefix,
// text and suffix, binary output, no JSON and no hexadecimal.
struct RawSeal {
  // Layout written by seal: a 32-byte SHA-256 of the text, then ciphertext of 16 pad bytes, the
  // text and 16 more pad bytes, then the 16-byte GCM tag, then the 24-byte IV. A 1080-byte text
  // gives 32 + 1112 + 16 + 24 = 1184 bytes.
  std::vector<unsigned char> out;
  void seal(const std::string& text) {
    unsigned char iv[24], pad[32];
    // A fresh IV and fresh pad are drawn on every call, so random-number generation is part of
    // each timed seal.
    RAND_bytes(iv, sizeof iv);
    RAND_bytes(pad, sizeof pad);
    out.resize(32 + text.size() + 32 + 16 + 24);
    EVP_Digest(text.data(), text.size(), out.data(), nullptr, EVP_sha256(), nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    // GCM expects a 12-byte IV by default, so the length has to be set between choosing the cipher
    // and supplying the key and IV.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 24, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key().bytes().data(), iv);
    int n = 0;
    unsigned char* p = out.data() + 32;
    // GCM emits exactly as many bytes as it takes in, so advancing p by n packs the prefix, text
    // and suffix back to back. Final then adds nothing, which puts the tag directly after the
    // suffix.
    EVP_EncryptUpdate(ctx, p, &n, pad, 16);
    p += n;
    EVP_EncryptUpdate(ctx, p, &n, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    p += n;
    EVP_EncryptUpdate(ctx, p, &n, pad + 16, 16);
    p += n;
    EVP_EncryptFinal_ex(ctx, p, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, p + n);
    std::copy(iv, iv + 24, p + n + 16);
    EVP_CIPHER_CTX_free(ctx);
  }
  bool open(std::string& text) const {
    const unsigned char* iv = out.data() + out.size() - 24;
    // Works the layout back from the end: the IV is the last 24 bytes, the tag is the 16 before
    // it, and the ciphertext lies between the hash and the tag. That makes the ciphertext text
    // length plus 32.
    const std::size_t cipher_size = out.size() - 32 - 16 - 24;
    std::vector<unsigned char> plain(cipher_size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 24, nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, key().bytes().data(), iv);
    int n = 0;
    EVP_DecryptUpdate(ctx, plain.data(), &n, out.data() + 32, static_cast<int>(cipher_size));
    // The expected tag must be set before Final; Final returns 1 only when it matches.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(iv - 16));
    bool ok = EVP_DecryptFinal_ex(ctx, plain.data() + n, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Drops the 16-byte prefix and the 16-byte suffix, leaving cipher_size - 32 bytes, which is
    // the original text length.
    text.assign(reinterpret_cast<char*>(plain.data()) + 16, cipher_size - 32);
    unsigned char hash[32];
    EVP_Digest(text.data(), text.size(), hash, nullptr, EVP_sha256(), nullptr);
    // Succeeds only when the tag verified and the recomputed hash equals the 32 bytes stored at
    // the front.
    return ok && std::equal(hash, hash + 32, out.data());
  }
};

void BM_RawSeal(benchmark::State& state) {
  // The text is encoded once, outside the loop, so only the cryptography is timed.
  std::string text = morvik::structured::encode(value_of_size(static_cast<std::size_t>(state.range(0))));
  RawSeal raw;
  for (auto _ : state) {
    raw.seal(text);
    benchmark::DoNotOptimize(raw.out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawOpen(benchmark::State& state) {
  std::string text = morvik::structured::encode(value_of_size(static_cast<std::size_t>(state.range(0))));
  RawSeal raw;
  // One seal before the loop; every iteration decrypts that same buffer into the reused string.
  raw.seal(text);
  std::string opened;
  for (auto _ : state) {
    if (!raw.open(opened)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Each benchmark runs at 1024, 16384 and 262144 bytes. Registering them in this order places each
// transformer benchmark next to its bare counterpart.
BENCHMARK(BM_Serialize)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_RawSeal)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_Deserialize)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_RawOpen)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
