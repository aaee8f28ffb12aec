/*
 * Runs the server binary as a child process whose standard input comes from a file written from
 * Launch.input and whose standard output and error go to files in the given directory. The parent
 * environment is copied with any MORVIK_PAYLOAD_KEY replaced by Launch.key, and an open-file limit
 * wraps the command in a shell that sets ulimit and then execs the binary. Readiness is found by
 * polling the stdout file for the "listening on" line. reap records the exit status and clears
 * pid_, so later calls to stop, exited or wait_for_exit return that status without waiting again.
 */
#include "harness/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

// POSIX headers do not declare environ, so it is declared here to copy the parent environment.
extern char** environ;

namespace morvik::test {

namespace {
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args, Launch launch)
    : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
  const std::filesystem::path in = dir / "stdin.txt";
  // The file is written before spawning because the child opens it as descriptor 0.
  std::ofstream(in, std::ios::binary) << launch.input;
  std::vector<std::string> argv_text{MORVIK_SERVER_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  if (launch.open_files) {
    std::string limit = "ulimit -Sn " + std::to_string(launch.open_files->soft) + " && ulimit -Hn " +
                        std::to_string(launch.open_files->hard) + " && exec \"$0\" \"$@\"";
    argv_text.insert(argv_text.begin(), {"/bin/sh", "-c", limit});
  }
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("MORVIK_PAYLOAD_KEY=", 0) != 0) env_text.emplace_back(*e);
  if (launch.key) env_text.push_back("MORVIK_PAYLOAD_KEY=" + *launch.key);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn does not search PATH, so argv[0] must be a usable path, /bin/sh when the limit
  // wrapper is used.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0]);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop();
}

std::string ServerProcess::wait_until_listening() {
  // 1000 polls of 20 ms give the server about 20 seconds to report.
  for (int i = 0; i < 1000; ++i) {
    std::string out = read_file(out_);
    if (auto at = out.find("listening on ");
        at != std::string::npos && out.find('\n', at) != std::string::npos) {
      // 13 is the length of "listening on ".
      std::size_t start = at + 13;
      return "http://" + out.substr(start, out.find('\n', at) - start);
    }
    if (exited()) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

int ServerProcess::reap(int options) {
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs, so -1 then means not yet ended.
  if (waitpid(pid_, &status, options) != pid_) return -1;
  // A death by signal maps to 128 plus its number, so SIGTERM gives 143.
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return exit_status_;
}

bool ServerProcess::exited() {
  // pid_ <= 0 means the child was already reaped or never started.
  return pid_ <= 0 || reap(WNOHANG) != -1;
}

int ServerProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    reap(0);
  }
  return exit_status_;
}

int ServerProcess::wait_for_exit() {
  if (pid_ > 0) reap(0);
  return exit_status_;
}

std::string ServerProcess::log() const {
  return read_file(err_);
}

CommandResult run_command(const std::filesystem::path& dir, std::vector<std::string> args,
                          const std::string& input) {
  // Runs with the default test key and waits for the process to end on its own.
  ServerProcess process(dir, std::move(args), {.input = input});
  int status = process.wait_for_exit();
  // stdout.txt is read only after exit, so it holds all the output.
  return CommandResult{status, read_file(dir / "stdout.txt"), process.log()};
}

}  // namespace morvik::test
