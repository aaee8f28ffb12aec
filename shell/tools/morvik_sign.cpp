// Signs update installers for install_update (Ed25519ph, see update/signature.hpp).
//   morvik-sign keygen SECRET_KEY_FILE     new key; prints the public key
//   morvik-sign public SECRET_KEY_FILE     prints the public key
//   morvik-sign sign SECRET_KEY_FILE FILE  prints FILE's signature (save it as FILE.sig)
//   morvik-sign verify PUBLIC_KEY FILE SIGNATURE_FILE
// The public key goes into the build as MORVIK_UPDATE_PUBLIC_KEY; the secret
// key file never leaves the signing machine.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "update/signature.hpp"

namespace {

using namespace morvik;

int usage() {
  std::cerr << "usage: morvik-sign keygen SECRET_KEY_FILE\n"
               "       morvik-sign public SECRET_KEY_FILE\n"
               "       morvik-sign sign SECRET_KEY_FILE FILE > FILE.sig\n"
               "       morvik-sign verify PUBLIC_KEY FILE SIGNATURE_FILE\n";
  return 2;
}

int fail(const std::string& message) {
  std::cerr << "morvik-sign: " << message << "\n";
  return 1;
}

bool read_text(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  text = contents.str();
  return true;
}

Result<SigningKey> read_key(const std::string& path) {
  std::string text;
  if (!read_text(path, text)) return Error{"cannot read " + path + ": " + std::strerror(errno)};
  auto seed = parse_seed(text);
  if (!seed) return Error{path + " is not a secret key (64 hex digits)"};
  return signing_key_from_seed(*seed);
}

int keygen(const std::string& path) {
  // Created new and private: an existing key is never overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + path + ": " + std::strerror(errno));
  SigningKey key = new_signing_key();
  std::string text = to_hex(key.seed) + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = ::close(fd) == 0 && written;
  if (!written) return fail("cannot write " + path + ": " + std::strerror(errno));
  std::cout << to_hex(key.public_key) << "\n";
  return 0;
}

int print_public(const std::string& path) {
  auto key = read_key(path);
  if (!key) return fail(key.error().message);
  std::cout << to_hex(key->public_key) << "\n";
  return 0;
}

int sign(const std::string& key_path, const std::string& file) {
  auto key = read_key(key_path);
  if (!key) return fail(key.error().message);
  auto signature = sign_file(file, *key);
  if (!signature) return fail(signature.error().message);
  std::cout << to_hex(*signature) << "\n";
  return 0;
}

int verify(const std::string& public_key, const std::string& file, const std::string& signature_path) {
  auto key = parse_public_key(public_key);
  if (!key) return fail("the public key must be 64 hex digits");
  std::string text;
  if (!read_text(signature_path, text))
    return fail("cannot read " + signature_path + ": " + std::strerror(errno));
  auto signature = parse_signature(text);
  if (!signature) return fail(signature_path + " is not a signature (128 hex digits)");
  if (auto verified = verify_file(file, *signature, *key); !verified) return fail(verified.error().message);
  std::cout << "ok\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "public" && argc == 3) return print_public(argv[2]);
  if (command == "sign" && argc == 4) return sign(argv[2], argv[3]);
  if (command == "verify" && argc == 5) return verify(argv[2], argv[3], argv[4]);
  return usage();
}
