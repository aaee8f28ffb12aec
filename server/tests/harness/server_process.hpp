// The real morvik-server, started as a process with the test key; stopped
// with SIGTERM when destroyed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvik::test {

// The payload key every test service runs with.
inline constexpr const char* kPayloadKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// How many descriptors the process may open (RLIMIT_NOFILE).
struct OpenFileLimit {
  int soft, hard;
};

struct Launch {
  std::optional<std::string> key = kPayloadKey;  // nullopt: none in the environment
  std::string input = {};                        // its standard input
  std::optional<OpenFileLimit> open_files = {};
};

class ServerProcess {
 public:
  // Output goes to stdout.txt and stderr.txt in `dir`.
  ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args, Launch launch = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits for the "listening on HOST:PORT" line and answers "http://HOST:PORT";
  // empty when the process ended first.
  std::string wait_until_listening();
  bool exited();
  // SIGTERM, then the exit status.
  int stop();
  int wait_for_exit();
  // What the service logged (its standard error).
  std::string log() const;
  pid_t pid() const { return pid_; }

 private:
  int reap(int options);

  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  int exit_status_ = -1;
};

struct CommandResult {
  int status = -1;
  std::string out, err;
};

// One run of the binary to its end, e.g. `morvik-server staff list`.
CommandResult run_command(const std::filesystem::path& dir, std::vector<std::string> args,
                          const std::string& input = "");

}  // namespace morvik::test
