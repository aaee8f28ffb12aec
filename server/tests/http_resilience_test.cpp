// Hostile requests, failing handlers and exhausted descriptors: each may end
// its own connection, never the process or the other connections. Raw
// sockets, so that requests go out exactly as written.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "channel/payload_transformer.hpp"
#include "http/http_server.hpp"
#include "server_process.hpp"

namespace morvik {
namespace {

using namespace server_test;
using json = nlohmann::json;
using structured::Value;
using namespace std::chrono_literals;

// Checks that hostile requests, failing handlers and running out of descriptors each stay within
// one connection. The HttpResilience fixture starts the real server process on a loopback port the
// system picks, then reads that port back from the address the server announces. Connection speaks
// raw HTTP over a blocking socket and keeps unread bytes in one buffer, so read_reply can split
// heads from bodies across kept-alive requests, and rest_until_closed can tell a closed connection
// from one left open. Bystander and fresh connections must still be answered after each failure,
// and the server log is searched for what it holds and what it must not hold. The last test runs
// http::HttpServer inside this process, on its own thread.
struct RawReply {
  int status = 0;  // 0: the connection ended (or went quiet) before a whole head
  std::string head;
  std::string body;
};

// One client connection to 127.0.0.1.
class Connection {
 public:
  // The socket is made in the initializer list. The ten-second timeouts make a silent server cause
  // a recv or send failure rather than a hung test. A failed connect only leaves connected_ false,
  // and the destructor still closes the descriptor.
  explicit Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }

  // ::send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a socket
  // the server already closed into an error return instead of a SIGPIPE that would end the test
  // process. A zero or negative result stops the loop with false.
  bool send(std::string_view data) {
    while (!data.empty()) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The head of the next answer; its body follows when it has a Content-Length.
  RawReply read_reply() {
    RawReply reply;
    std::size_t end;
    // Reads until the blank line that ends the head. Bytes past it stay in buffer_ as the body or
    // as the start of the next reply. If the peer closes or times out first, the reply keeps
    // status 0 and an empty head.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return reply;
    reply.head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    // Expects a status line such as "HTTP/1.1 431 Request Header Fields Too Large", where
    // characters 9 to 11 are the code: substr(9, 3) gives "431".
    reply.status = std::stoi(reply.head.substr(9, 3));
    std::smatch length;
    // The header name is matched case-insensitively. Only a Content-Length body is read here, so a
    // chunked answer leaves its chunks in buffer_ for rest_until_closed.
    if (std::regex_search(reply.head, length,
                          std::regex("\r\ncontent-length: *([0-9]+)", std::regex::icase))) {
      // If the connection ends before `size` bytes arrive, the reply is returned with its status
      // and head but an empty body.
      std::size_t size = std::stoul(length[1]);
      while (buffer_.size() < size)
        if (!fill()) return reply;  // cut short
      reply.body = buffer_.substr(0, size);
      buffer_.erase(0, size);
    }
    return reply;
  }

  RawReply get(std::string_view path) {
    // HTTP/1.1 requires the Host header. No "Connection: close" is sent, so the server may keep
    // the connection open for a later call.
    send("GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return read_reply();
  }

  RawReply post(std::string_view path, std::string_view body) {
    send("POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
    return read_reply();
  }

  // Everything until the server closes; nullopt when it keeps the connection open.
  std::optional<std::string> rest_until_closed() {
    // Reads until recv fails. An orderly end or a reset sets closed_. A ten-second timeout leaves
    // closed_ false, which means the server kept the connection open. Whatever was gathered is
    // moved out and the buffer is left empty.
    while (fill()) {
    }
    if (!closed_) return std::nullopt;
    return std::exchange(buffer_, {});
  }

 private:
  bool fill() {
    char chunk[16384];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
      // errno matters only when got is negative. A reset counts as closed because a server may
      // abort a connection rather than shut it down in order.
      closed_ = got == 0 || errno == ECONNRESET;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

std::uint16_t port_of(const std::string& base) {
  return static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
}

// Counts occurrences, not lines. Each search resumes one character past the previous hit, so two
// "http.accept" on one line count as 2.
std::size_t count_lines_with(const std::string& log, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

class HttpResilience : public ::testing::Test {
 protected:
  // Port 0 makes the system choose a free port. The database lives in the fixture's temporary
  // directory. `extra` is appended after the fixed options, and open_files goes to ServerProcess
  // unchanged.
  void start(std::vector<std::string> extra = {}, std::optional<OpenFileLimit> open_files = std::nullopt) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", (dir_.path() / "test.db").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace(dir_, args, kKey, open_files);
    std::string base = server_->wait_until_listening();
    // An empty base means the server never reported that it was listening, and its log is printed
    // with the failure.
    ASSERT_FALSE(base.empty()) << server_->log();
    port_ = port_of(base);
  }

  TempDir dir_;
  std::optional<ServerProcess> server_;
  std::uint16_t port_ = 0;
};

// The bystander shows that connections already open survive, and the fresh Connection on each pass
// shows that accepting goes on.
TEST_F(HttpResilience, AnOversizedFieldEndsOnlyItsOwnConnection) {
  start();
  Connection bystander(port_);
  ASSERT_EQ(bystander.get("/api/public/runtime-config").status, 200);

  // Far below the header limit, but over what one field of Beast's header may hold.
  const std::string field(65534, 'a');
  const std::string get = "GET /api/public/runtime-config HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // The chunked body is one two-byte chunk "{}" and the final zero-length chunk. Each case appends
  // the oversized field as a trailer, followed by the closing blank line.
  const std::string chunked_post =
      "POST /api/presence HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n";
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"header value", get + "X-Padding: " + field + "\r\n\r\n"},
      {"header name", get + "X" + field + ": 1\r\n\r\n"},
      {"header value of 300,000 bytes", get + "X-Padding: " + std::string(300'000, 'a') + "\r\n\r\n"},
      {"trailer value", chunked_post + "X-Padding: " + field + "\r\n\r\n"},
      {"trailer name", chunked_post + "X" + field + ": 1\r\n\r\n"},
  };
  // Each case uses its own connection. It must get a 431 with a JSON error, and the server must
  // then end that connection: rest_until_closed returns nullopt if it stays open for the full
  // timeout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection attacker(port_);
    ASSERT_TRUE(attacker.send(c.request));
    auto reply = attacker.read_reply();
    EXPECT_EQ(reply.status, 431);
    EXPECT_EQ(json::parse(reply.body, nullptr, false), (json{{"error", "Request header field too large"}}));
    EXPECT_TRUE(attacker.rest_until_closed());
    ASSERT_FALSE(server_->exited()) << server_->log();
    EXPECT_EQ(bystander.get("/api/public/runtime-config").status, 200);
    EXPECT_EQ(Connection(port_).get("/api/public/runtime-config").status, 200);
  }
}

TEST_F(HttpResilience, RaisesItsLimitOfOpenFilesAsFarAsAllowed) {
  // The process starts with a soft limit of 64 and a hard limit of 1000. /proc/PID/limits lists
  // the soft column before the hard one, so both reading 1000 shows the server raised its soft
  // limit all the way to the hard one.
  start({}, OpenFileLimit{64, 1000});
  std::smatch limits;
  std::string text = read_file("/proc/" + std::to_string(server_->pid()) + "/limits");
  ASSERT_TRUE(std::regex_search(text, limits, std::regex("Max open files +([0-9]+) +([0-9]+)")));
  EXPECT_EQ(limits[1].str(), "1000");
  EXPECT_EQ(limits[2].str(), "1000");
}

TEST_F(HttpResilience, RunningOutOfDescriptorsPausesAcceptingAndKeepsServing) {
  // With both limits at 64 there is nothing to raise, so 150 connections are more than the server
  // can accept.
  start({}, OpenFileLimit{64, 64});
  Connection kept(port_);
  ASSERT_EQ(kept.get("/api/public/runtime-config").status, 200);

  // More connections than the server may hold: the kernel completes them
  // all, the server accepts until its descriptors run out.
  std::vector<std::unique_ptr<Connection>> flood;
  for (int i = 0; i < 150; ++i) flood.push_back(std::make_unique<Connection>(port_));
  // Waits up to 10 s (100 × 100 ms) for the first accept failure to be logged before checking its
  // cause.
  for (int i = 0; i < 100 && server_->log().find("http.accept") == std::string::npos; ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_NE(server_->log().find("Too many open files"), std::string::npos) << "never ran out";
  std::this_thread::sleep_for(1s);  // a while at the limit

  EXPECT_EQ(kept.get("/api/public/runtime-config").status, 200);
  // A server that retried accept in a tight loop would log each failure. At most three such lines,
  // even after a second at the limit and again after recovery, shows it pauses instead.
  EXPECT_LE(count_lines_with(server_->log(), "http.accept"), 3u);

  // Closing the flood frees descriptors on the server side, so a new connection is accepted again
  // while the kept one still works.
  flood.clear();
  Connection later(port_);
  EXPECT_EQ(later.get("/api/public/runtime-config").status, 200);
  EXPECT_EQ(kept.get("/api/public/runtime-config").status, 200);
  EXPECT_LE(count_lines_with(server_->log(), "http.accept"), 3u);
}

TEST_F(HttpResilience, TheLogCutsMethodsShortAndHoldsNoOrderNumber) {
  start({"--sandbox"});
  // 5000 bytes of 'M' form an unknown method, which is answered with 405. The log must hold
  // exactly its first 32 characters, as checked below.
  const std::string method(5000, 'M');
  Connection connection(port_);
  connection.send(method + " /api/public/runtime-config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(connection.read_reply().status, 405);

  // A storefront order, paid, and an order at the instant supplier, confirmed.
  channel::PayloadTransformer transformer(*channel::PayloadKey::from_hex(kKey));
  Value purchase = json{{"product_id", 1},
                        {"num", 1},
                        {"email", "buyer@example.com"},
                        {"payment", "微信"},
                        {"subcategory", "tg-protocol"},
                        {"variantExternalId", "tg-us"},
                        {"locale", "zh"}};
  // The request body is the sealed string encoded as a JSON string. The reply carries its sealed
  // result under result.data, which is deserialized to read order_id.
  auto created = connection.post("/rpc/orders.create", json(transformer.serialize(purchase)).dump());
  ASSERT_EQ(created.status, 200) << created.body;
  std::string order_id =
      transformer.deserialize(json::parse(created.body)["result"]["data"].get<std::string>())
          .to_json()["order_id"];
  EXPECT_EQ(connection.post("/api/sandbox/pay", json{{"orderId", order_id}}.dump()).status, 200);
  // The supplier order goes through a plain JSON endpoint, then is paid through the same sandbox
  // endpoint as the storefront order.
  auto supplier_order = connection.post(
      "/api/accsmarket/order",
      json{{"productId", 1}, {"quantity", 1}, {"email", "am@example.com"}, {"paymentSystem", "109"}}.dump());
  ASSERT_EQ(supplier_order.status, 200) << supplier_order.body;
  std::string supplier_order_id = json::parse(supplier_order.body)["orderId"];
  EXPECT_EQ(connection.post("/api/sandbox/pay", json{{"orderId", supplier_order_id}}.dump()).status, 200);
  // Stopping with exit status 0 comes first, so the log is complete before it is searched.
  ASSERT_EQ(server_->stop(), 0);

  std::string log = server_->log();
  // A 32-character prefix followed by a space must appear, and no 33-character prefix may appear,
  // so the cut falls exactly at 32.
  EXPECT_NE(log.find("method=" + method.substr(0, 32) + " "), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(log.find(method.substr(0, 33)), std::string::npos);
  for (const auto& id : {order_id, supplier_order_id}) {
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(log.find(id), std::string::npos) << id << " in\n" << log;
  }
  // Each order's lines still belong together, by a short tag.
  std::smatch created_line, paid_line;
  // Neither full order id may be logged, yet the created and paid lines must share the same
  // 8-hex-digit tag so one order's events can still be matched.
  ASSERT_TRUE(std::regex_search(log, created_line, std::regex("order\\.created order=([0-9a-f]{8}) ")))
      << log;
  ASSERT_TRUE(std::regex_search(log, paid_line, std::regex("order\\.paid order=([0-9a-f]{8}) "))) << log;
  EXPECT_EQ(created_line[1], paid_line[1]);
  EXPECT_TRUE(std::regex_search(log, std::regex("supplier_order\\.created order=[0-9a-f]{8}\n"))) << log;
}

// The server layer on its own, with handlers that fail in every way a
// connection must survive: the request fails alone, the next one is served.
TEST(HttpServer, AFailingHandlerEndsOnlyItsOwnRequest) {
  http::ServerOptions options;
  // Port 0 lets the system choose; bound_port reads the chosen port back for each connection.
  options.port = 0;
  http::HttpServer server(options, [](const http::HttpRequest& request) {
    http::HttpResponse response;
    response.body = "fine";
    // A header value of 70,000 bytes, a status of 1000 and a thrown non-exception value all fail
    // before anything is sent, so each becomes a 500.
    if (request.path == "/long-header") response.set_header("X-Padding", std::string(70'000, 'a'));
    if (request.path == "/status-1000") response.status = 1000;
    if (request.path == "/throws") throw 42;
    // These failures happen after the 200 head has gone out, so the status cannot change. The
    // server can only end the connection partway through the body.
    if (request.path == "/stream-throws")
      response.stream = [](http::ChunkWriter& writer) {
        writer.write("first piece");
        throw std::runtime_error("the producer failed");
      };
    if (request.path == "/stream-throws-anything") response.stream = [](http::ChunkWriter&) { throw 42; };
    if (request.path == "/source-throws")
      response.source = http::BodySource{10, [](char*, std::size_t) -> std::size_t { throw 42; }};
    return response;
  });
  // run blocks until stop, hence its own thread; stop and join below must happen in that order.
  std::thread runner([&] { server.run(); });

  struct Case {
    const char* path;
    int status;
    bool body_cut_short;  // the answer began and then the connection closed
  } cases[] = {
      {"/long-header", 500, false},  {"/status-1000", 500, false},           {"/throws", 500, false},
      {"/stream-throws", 200, true}, {"/stream-throws-anything", 200, true}, {"/source-throws", 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Connection connection(server.bound_port());
    auto reply = connection.get(c.path);
    EXPECT_EQ(reply.status, c.status);
    if (c.body_cut_short) {
      auto rest = connection.rest_until_closed();
      ASSERT_TRUE(rest);
      // "0\r\n\r\n" is the terminating chunk. Without it, a client can see that the chunked body
      // was not completed.
      EXPECT_FALSE(rest->ends_with("0\r\n\r\n")) << "a failed body must not look complete";
    }
    // A new connection to "/" answering "fine" shows the server goes on serving after each
    // failure.
    EXPECT_EQ(Connection(server.bound_port()).get("/").body, "fine");
  }
  server.stop();
  runner.join();
}

}  // namespace
}  // namespace morvik
