// Downloads one installer the way install_update does and reports how fast
// and how much memory the process needed at its peak:
//   morvik-update-bench URL PATH    (MORVIK_EXTRA_CA_FILE as for the client)
// shell/bench/update-download runs it against a local server beside curl.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "update/download.hpp"

namespace {

// VmHWM: the peak resident set size of this process, in KiB.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: morvik-update-bench URL PATH\n");
    return 2;
  }
  std::uint64_t received = 0, events = 0;
  auto start = std::chrono::steady_clock::now();
  auto result = morvik::download_installer(argv[1], argv[2], morvik::tls_trust_from_environment(),
                                           [&](const morvik::UpdateProgressPayload& progress) {
                                             received = progress.downloaded;
                                             ++events;
                                           });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  std::printf("bytes=%llu seconds=%.3f events=%llu peak_rss_kib=%ld\n",
              static_cast<unsigned long long>(received), seconds, static_cast<unsigned long long>(events),
              peak_rss_kib());
  return 0;
}
