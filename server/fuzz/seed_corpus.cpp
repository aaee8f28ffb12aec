// Writes the fuzz target's seed corpus from the shared vectors:
//   morvik-fuzz-seeds VECTORS_DIR OUT_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "channel/payload_transformer.hpp"

namespace fs = std::filesystem;

// Each seed file holds one mode byte followed by its payload. Modes 0 and 2 get plain vector text,
// mode 1 gets a sealed string, and mode 3 gets a call: a line of comma-separated procedure names,
// a query line, and optionally a body.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: morvik-fuzz-seeds VECTORS_DIR OUT_DIR\n";
    return 2;
  }
  fs::path vectors = argv[1], out = argv[2];
  fs::create_directories(out);
  int count = 0;
  auto write = [&](char mode, const std::string& text) {
    // The counter goes up as each name is built, so files are named seed-0, seed-1 and so on. A
    // rerun overwrites earlier seeds of the same name.
    std::ofstream(out / ("seed-" + std::to_string(count++)), std::ios::binary) << mode << text;
  };
  const morvik::channel::PayloadTransformer fuzz_key(
      *morvik::channel::PayloadKey::from_hex(std::string(64, 'c')));
  // A vectors file that cannot be opened is skipped silently, and only the other seeds are
  // written.
  if (std::ifstream in{vectors / "structured-json.json"}) {
    for (const auto& vector : nlohmann::json::parse(in)) {
      std::string text = vector["text"];
      write('\0', text);
      write('\2', text);
      // A batch call carrying it, sealed with the fuzz target's key.
      std::string sealed = fuzz_key.seal(text);
      // One call carries the sealed batch input percent-encoded in the query; the next carries it
      // as a two-entry JSON body.
      write('\3', "fuzz.echo,fuzz.json\nbatch=1&input=%7B%220%22%3A%22" + sealed + "%22%7D\n");
      write('\3', "fuzz.json,fuzz.echo\nbatch=1\n{\"0\":\"" + sealed + "\",\"1\":\"" + sealed + "\"}");
    }
  }
  for (const char* file : {"sealed.json", "sealed-invalid.json"})
    if (std::ifstream in{vectors / file})
      for (const auto& vector : nlohmann::json::parse(in)) write('\1', vector["sealed"].get<std::string>());
  // This seed is written unconditionally, so the corpus is never empty even when no vectors file
  // opens.
  write('\3', "fuzz.echo\ninput=%22abc%22\n");
  std::cout << count << " seeds in " << out.string() << "\n";
  return count > 0 ? 0 : 1;
}
