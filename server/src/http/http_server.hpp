// The HTTP/1.1 server: a listener, one session per connection, and one
// request handler that runs on worker threads. Keep-alive, chunked streaming,
// size limits, time-outs and graceful shutdown live here; nothing above this
// layer sees a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "http/message.hpp"

namespace morvik::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;  // 0: any free port
  std::size_t body_limit = 1 << 20;
  // Paths whose bodies may be larger (uploads), by exact path.
  std::map<std::string, std::size_t, std::less<>> body_limit_by_path;
  std::size_t header_limit = 1 << 20;  // GET /rpc carries sealed inputs in the URL
  std::size_t worker_threads = 4;
  std::chrono::seconds idle_timeout{60};
  std::chrono::seconds shutdown_grace{10};
};

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
 public:
  // Binds and listens at once; throws std::runtime_error when that fails.
  HttpServer(ServerOptions options, RequestHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string bound_address() const;  // "127.0.0.1:43125"
  std::uint16_t bound_port() const;

  // Serves until stop() and every in-flight request has finished (or the
  // grace period ran out). Call from one thread.
  void run();
  // Stops accepting, lets in-flight requests finish, closes idle
  // connections. Safe from any thread.
  void stop();

  struct Impl;  // defined with the sessions in http_server.cpp

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace morvik::http
