// HTTP requests and responses as the service's handlers see them; the
// connection layer (http_server.cpp) translates to and from the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // as sent, still percent-encoded, without the query
  std::string query;   // what follows "?", or empty
  Headers headers;     // names in lower case
  std::string body;
  // The body was over the size limit and was not read; answer 413.
  bool body_too_large = false;
  std::string client;  // the peer's IP address, for per-client limits

  std::string_view header(std::string_view name) const;  // empty when absent
};

// Writes a streamed (chunked) response body piece by piece from a worker
// thread. write() blocks until the piece is on its way and returns false once
// the client has gone or the service is stopping; the producer should then
// stop.
class ChunkWriter {
 public:
  virtual ~ChunkWriter() = default;
  virtual bool write(std::string_view data) = 0;
  // One server-sent event: "data: <json>\n\n".
  bool write_event(const nlohmann::json& data) { return write("data: " + data.dump() + "\n\n"); }
  // A named event: "event: <name>\ndata: <json>\n\n".
  bool write_event(std::string_view name, const nlohmann::json& data) {
    return write("event: " + std::string(name) +
                 "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n");
  }
};

// A body of known length read piece by piece while it is sent (a file), so
// that it never sits in memory as a whole and goes out with Content-Length.
struct BodySource {
  std::uint64_t length = 0;
  // Fills up to `size` bytes and returns how many; 0 ends the body (early,
  // if `length` was not reached: the connection is then closed).
  std::function<std::size_t(char* buffer, std::size_t size)> read;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is streamed: headers go out first (chunked), then
  // this runs on a worker thread and writes the body through the writer.
  std::function<void(ChunkWriter&)> stream;
  // When set, the body is read from here instead (see BodySource).
  std::optional<BodySource> source;

  void set_header(std::string name, std::string value);
  std::string_view header(std::string_view name) const;

  static HttpResponse json(int status, const nlohmann::json& body);
  // A failed plain endpoint: a non-success status and {"error": message}.
  static HttpResponse error(int status, std::string_view message);
};

}  // namespace morvik::http
