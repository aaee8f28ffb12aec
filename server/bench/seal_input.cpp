// Prints the query string of a sealed batch GET with N calls and no input
// ("batch=1&input=..."), sealed with MORVIK_PAYLOAD_KEY. Used by bench/throughput.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "channel/payload_transformer.hpp"

int main(int argc, char** argv) {
  const char* hex = std::getenv("MORVIK_PAYLOAD_KEY");
  auto key = hex ? morvik::channel::PayloadKey::from_hex(hex) : std::nullopt;
  if (!key) {
    std::cerr << "MORVIK_PAYLOAD_KEY must hold 64 hexadecimal digits\n";
    return 1;
  }
  int calls = argc > 1 ? std::atoi(argv[1]) : 1;
  morvik::channel::PayloadTransformer transformer(*key);
  nlohmann::json inputs = nlohmann::json::object();
  for (int i = 0; i < calls; ++i)
    inputs[std::to_string(i)] = transformer.serialize(morvik::structured::Value());
  std::string encoded;
  for (unsigned char c : inputs.dump()) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  std::cout << "batch=1&input=" << encoded << "\n";
}
