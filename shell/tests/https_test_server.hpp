/*
 * Starts the Python HTTPS server as a child process, reads the port it prints first on standard
 * output, and keeps it for url(). Tests trust ca_file() to reach the server. Destruction, or a
 * failed start, stops the child with SIGTERM and waits for it. The class cannot be copied, so only
 * one owner stops the process.
 */
#pragma once
// Runs tests/https_server.py for a test: a real HTTPS server on 127.0.0.1
// with a certificate authority of its own.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace morvik::testing {

class HttpsTestServer {
 public:
  // `certs`: where its authority lives (made if missing); `files`: what /files/ serves.
  HttpsTestServer(const std::string& certs, const std::string& files = {}) : ca_file_(certs + "/ca.pem") {
    // The child writes to the pipe. The parent closes its write end, so if the child exits without
    // printing, fscanf sees end of file and fails instead of blocking.
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {"python3", MORVIK_TEST_SERVER, "--certs", certs};
    if (!files.empty()) args.insert(args.end(), {"--files", files});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp finds python3 through PATH and passes on this process's environment.
    int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start python3");
    }
    FILE* stream = fdopen(out[0], "r");
    if (!stream || std::fscanf(stream, "%d", &port_) != 1) {
      if (stream) std::fclose(stream);
      stop();
      throw std::runtime_error("the test server did not start");
    }
    std::fclose(stream);
  }
  ~HttpsTestServer() { stop(); }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::string& ca_file() const { return ca_file_; }

 private:
  // pid_ is reset after the child is reaped, so later calls, including the destructor's, do
  // nothing.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace morvik::testing
