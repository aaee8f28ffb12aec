// The real morvik-server as a process on an ephemeral port with a temporary
// SQLite file, for the tests that speak to it over HTTP.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Read by the constructor to copy the test runner's own environment into the child.
extern char** environ;

namespace morvik::server_test {

namespace fs = std::filesystem;

// Used as the child's MORVIK_PAYLOAD_KEY whenever a test passes no key of its own.
inline const std::string kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Reads the file as raw bytes. A file that cannot be opened yields an empty string, which the
// polling loop treats the same as no output yet.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDir {
 public:
  // mkdtemp rewrites the trailing XXXXXX in place and creates the directory, so the pattern must
  // sit in a writable std::string.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morvik-http-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // Deletes the directory together with the stdout and stderr captures the server wrote into it.
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// How many descriptors the process may open (RLIMIT_NOFILE).
struct OpenFileLimit {
  // Handed to ulimit as -Sn and -Hn respectively.
  int soft, hard;
};

// One morvik-server process; stopped with SIGTERM when destroyed.
class ServerProcess {
 public:
  // Spawns at once. stdout and stderr go to files in dir, truncated on each start, so dir must
  // outlive this object. With key = nullopt the child gets no MORVIK_PAYLOAD_KEY at all, because
  // any inherited one is filtered out below.
  ServerProcess(const TempDir& dir, std::vector<std::string> args, std::optional<std::string> key = kKey,
                std::optional<OpenFileLimit> open_files = std::nullopt)
      : out_(dir.path() / "stdout.txt"), err_(dir.path() / "stderr.txt") {
    std::vector<std::string> argv_text{MORVIK_SERVER_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    if (open_files) {
      // With soft=64 and hard=128 this reads "ulimit -Sn 64 && ulimit -Hn 128 && exec "$0" "$@"".
      // sh takes the binary as $0 and the server arguments as $@, then execs, so pid_ ends up
      // naming the server itself rather than the shell.
      std::string limit = "ulimit -Sn " + std::to_string(open_files->soft) + " && ulimit -Hn " +
                          std::to_string(open_files->hard) + " && exec \"$0\" \"$@\"";
      argv_text.insert(argv_text.begin(), {"/bin/sh", "-c", limit});
    }
    std::vector<char*> argv;
    // These pointers point into argv_text's strings, so argv_text must stay alive and unchanged
    // until posix_spawn returns.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    // Keeps every inherited variable except MORVIK_PAYLOAD_KEY, so the child sees exactly the key
    // chosen here or none.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("MORVIK_PAYLOAD_KEY=", 0) != 0) env_text.emplace_back(*e);
    if (key) env_text.push_back("MORVIK_PAYLOAD_KEY=" + *key);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn does not search PATH, so argv[0] (the binary or /bin/sh) must be a path. It
    // reports failure through its return value, not through errno.
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0]);
  }

  ~ServerProcess() {
    if (pid_ > 0) stop();
  }

  // Waits for the "listening on HOST:PORT" line; empty when the process ended first.
  std::string wait_until_listening() {
    // 1000 polls at 20 ms give the server about 20 seconds before an empty string is returned.
    for (int i = 0; i < 1000; ++i) {
      std::string out = read_file(out_);
      // Waiting for the newline avoids returning a half-flushed line with a truncated port.
      if (auto at = out.find("listening on ");
          at != std::string::npos && out.find('\n', at) != std::string::npos) {
        std::size_t start = at + 13;
        return "http://" + out.substr(start, out.find('\n', at) - start);
      }
      // Checked after the read, so a line written just before the process exits is still returned.
      if (exited()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  // Non-blocking. Once the child is reaped, pid_ becomes -1, so later stop or destructor calls do
  // not signal or wait on a pid the system may have reused.
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A normal exit gives its code. Death by signal is mapped to 128 plus the signal number, so
      // SIGTERM (15) gives 143.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return true;
    }
    return false;
  }

  // SIGTERM, then the exit status.
  int stop() {
    // A server that catches SIGTERM and exits 0 returns 0, while one killed by the default action
    // returns 143. Later calls return the stored status.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    return exit_status_;
  }

  // Blocks without sending a signal, for runs expected to end on their own.
  int wait_for_exit() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    return exit_status_;
  }

  pid_t pid() const { return pid_; }
  std::string log() const { return read_file(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  // Stays -1 until the child has been reaped by one of the three methods.
  int exit_status_ = -1;
};

}  // namespace morvik::server_test
