// The real morvik-server as a child process, and a small HTTP client for it.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Read by spawn_server to copy the runner's environment into the child.
extern char** environ;

namespace morvik::testing {

namespace fs = std::filesystem;

// Always injected as MORVIK_PAYLOAD_KEY by spawn_server. No caller here can choose another key.
inline const std::string kTestPayloadKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Yields an empty string for a file that cannot be opened, which is how wait_until_listening
// treats output that is not there yet.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morvik-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // Copying is deleted so only one object ever removes the directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Starts MORVIK_SERVER_BINARY with `args`, standard input from `input`.
inline pid_t spawn_server(const std::vector<std::string>& args, const fs::path& input, const fs::path& out,
                          const fs::path& err) {
  std::vector<std::string> argv_text{MORVIK_SERVER_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // Drops any inherited MORVIK_PAYLOAD_KEY, so the fixed test key added next is the only one the
  // child sees.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("MORVIK_PAYLOAD_KEY=", 0) != 0) env_text.emplace_back(*e);
  env_text.push_back("MORVIK_PAYLOAD_KEY=" + kTestPayloadKey);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptor 0 is reopened read-only on input. Descriptors 1 and 2 are created or
  // truncated with mode 0600.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0]);
  return pid;
}

// Same encoding as a shell: exit(2) gives 2, and death by SIGKILL (9) gives 137.
inline int exit_status_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct CommandResult {
  int status = -1;
  std::string out, err;
};

// One run of the binary to its end, e.g. `morvik-server staff list`.
inline CommandResult run_command(const TempDir& dir, const std::vector<std::string>& args,
                                 const std::string& input = "") {
  // The same three file names are reused on every call, so each run overwrites the previous run's
  // files. Runs sharing a directory must therefore not overlap.
  fs::path in = dir.path() / "command-in.txt", out = dir.path() / "command-out.txt",
           err = dir.path() / "command-err.txt";
  // The temporary stream is flushed and closed at the end of this statement, so the input is
  // complete before the child opens it. An empty input means the child reads end-of-file at once.
  std::ofstream(in, std::ios::binary) << input;
  pid_t pid = spawn_server(args, in, out, err);
  int status = 0;
  // Blocks with no timeout until the command ends.
  waitpid(pid, &status, 0);
  return CommandResult{exit_status_of(status), read_text(out), read_text(err)};
}

// The service, listening until destroyed (SIGTERM).
class ServerProcess {
 public:
  ServerProcess(const TempDir& dir, const std::vector<std::string>& args)
      : out_(dir.path() / "server-out.txt"), err_(dir.path() / "server-err.txt") {
    fs::path in = dir.path() / "server-in.txt";
    // Creates or empties the stdin file so the spawn has something to open. A server that reads
    // stdin sees end-of-file immediately.
    std::ofstream(in).flush();
    pid_ = spawn_server(args, in, out_, err_);
  }
  ~ServerProcess() {
    // pid_ is -1 when wait_until_listening already reaped an exited child, so no signal goes to a
    // stale pid.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // "http://127.0.0.1:PORT" once listening; empty when the process ended first.
  std::string wait_until_listening() {
    // About 20 seconds of polling at 20 ms each.
    for (int i = 0; i < 1000; ++i) {
      std::string out = read_text(out_);
      // A line counts only once its newline has arrived. The 13 skipped characters are "listening
      // on ".
      if (auto at = out.find("listening on ");
          at != std::string::npos && out.find('\n', at) != std::string::npos)
        return "http://" + out.substr(at + 13, out.find('\n', at) - at - 13);
      int status = 0;
      // Reaping here records that the child is gone, so the destructor neither signals nor waits
      // on it.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  std::string log() const { return read_text(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

struct Reply {
  long status = 0;
  std::string body;
  // Filled by Client's header callback. A header sent more than once keeps only its last value.
  std::map<std::string, std::string> headers;  // lower-case names
  // A missing header and an empty one both give "".
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  // With exceptions off, a body that is not JSON yields a discarded value instead of throwing.
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

struct Request {
  std::string method = "GET";
  std::string body;
  // Raw "Name: value" lines passed to curl unchanged.
  std::vector<std::string> headers;
  // When empty, the system picks the source address. Otherwise curl binds the connection to this
  // address.
  std::string source_address{};  // e.g. "127.0.0.2": another client on this machine
};

// Never follows redirects, so that tests see each hop.
class Client {
 public:
  // One easy handle is reused for every fetch.
  Client() : curl_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply fetch(const std::string& url, const Request& request = {}) {
    Reply reply;
    // Clears options left by the previous fetch (body, interface, header list) while keeping the
    // handle's connection and DNS caches.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST") {
      // curl does not copy POSTFIELDS, so request.body must live until perform returns. The
      // explicit size keeps bytes after an embedded NUL. A body is sent only for POST.
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    if (!request.source_address.empty())
      curl_easy_setopt(curl_, CURLOPT_INTERFACE, request.source_address.c_str());
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    // A null list, when there are no headers, leaves curl's default headers.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    // A reply slower than 30 seconds becomes a curl error and therefore an exception.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(
        curl_, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
          static_cast<std::string*>(out)->append(data, size * n);
          return size * n;
        });
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(
        curl_, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
          std::string line(data, size * n);
          if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // Example: "Content-Type:  text/html\r\n" becomes "text/html". A value made only of
            // blanks becomes empty.
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n ") + 1);
            (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
          }
          return size * n;
        });
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.headers);
    CURLcode rc = curl_easy_perform(curl_);
    curl_slist_free_all(headers);
    // Only transport failures throw. HTTP error statuses such as 404 or 401 come back as normal
    // replies.
    if (rc != CURLE_OK) throw std::runtime_error(std::string(curl_easy_strerror(rc)) + " for " + url);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
  }

  // Appends the JSON content type to the caller's headers and sends the compact dump() text.
  Reply post_json(const std::string& url, const nlohmann::json& body, std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json");
    return fetch(url, Request{"POST", body.dump(), headers, {}});
  }

 private:
  CURL* curl_;
};

}  // namespace morvik::testing
