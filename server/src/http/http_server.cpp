// The only translation unit that includes Beast and Asio.
#include "http/http_server.hpp"

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "util/log.hpp"

namespace morvik::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
// Time limit for each write and for reading a body; waits for the next request use
// options.idle_timeout instead.
constexpr std::chrono::seconds kIoTimeout{30};
std::string_view view(beast::string_view text) {
  return {text.data(), text.size()};
}
// Caps on how much of the request's path and method one log line copies.
constexpr std::size_t kLoggedPathLimit = 200;
constexpr std::size_t kLoggedMethodLimit = 32;
// Out of descriptors or memory: accepting again at once would only spin.
constexpr std::chrono::milliseconds kAcceptPause{100};
// At most one accept-failure log line per interval, with the skipped failures counted.
constexpr std::chrono::seconds kAcceptLogInterval{10};
class Session;

// The Telegram Bot API carries the bot's token in the path ("/bot123:ABC/..."),
// also on the way to the sandbox's counterpart: the log shows "/bot***/".
std::string without_bot_token(std::string path) {
  for (std::size_t at = path.find("/bot"); at != std::string::npos; at = path.find("/bot", at + 1)) {
    std::size_t start = at + 4;
    std::size_t end = std::min(path.find('/', start), path.size());
    if (path.find(':', start) < end) path.replace(start, end - start, "***");
  }
  return path;
}
}  // namespace

// Shared server state. The io_context runs on the thread that calls run(), handlers run on the
// workers pool, and the session map lets shutdown reach every open connection.
struct HttpServer::Impl {
  Impl(ServerOptions opts, RequestHandler h)
      : options(std::move(opts)),
        handler(std::move(h)),
        acceptor(ioc),
        accept_timer(ioc),
        shutdown_timer(ioc),
        workers(options.worker_threads) {}

  void accept();
  void pause_accepting();
  void log_accept_failure(const beast::error_code& ec);
  void begin_shutdown();
  void watch_shutdown(Clock::time_point deadline);

  ServerOptions options;
  RequestHandler handler;
  // Declared before the io_context: sessions destroyed with its pending
  // handlers still unregister themselves here.
  std::mutex sessions_mutex;
  // Keyed by raw pointer, so a session can erase itself in its destructor, when weak_from_this no
  // longer locks. The weak value lets shutdown take strong references to live sessions only.
  std::map<Session*, std::weak_ptr<Session>> sessions;
  // stopping ends accepting and keep-alive. hard_stopped is set once the grace period is over, and
  // releases workers blocked in write_chunk_blocking.
  std::atomic<bool> stopping{false};
  std::atomic<bool> hard_stopped{false};
  // Concurrency hint 1: only the thread in run() drives this loop.
  net::io_context ioc{1};
  tcp::acceptor acceptor;
  net::steady_timer accept_timer;
  // State for log_accept_failure: when the next line may be written and how many failures were
  // held back since the last one.
  Clock::time_point next_accept_log{};
  std::size_t unlogged_accept_failures = 0;
  net::steady_timer shutdown_timer;
  net::thread_pool workers;  // declared last: joined and destroyed first
};

namespace {

// Splits the target at the first '?', lower-cases header names so lookups by lowercase name match,
// and moves the body out of the parsed message.
HttpRequest to_request(bhttp::request<bhttp::string_body>&& message) {
  HttpRequest request;
  request.method = std::string(view(message.method_string()));
  std::string_view target = view(message.target());
  std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  for (const auto& field : message) {
    std::string name(view(field.name_string()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers.emplace_back(std::move(name), std::string(view(field.value())));
  }
  request.body = std::move(message.body());
  return request;
}

template <class Message>
void copy_headers(const HttpResponse& from, Message& to) {
  // Server and nosniff are set first, so a handler header of the same name replaces them through
  // set.
  to.set(bhttp::field::server, "morvik-server");
  to.set("X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : from.headers) to.set(name, value);
}

// One connection. It reads on its strand, hands each request to a worker, and writes the answer
// back on the strand. Every pending handler holds a shared_from_this copy, so the session lives
// until the last of them completes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, HttpServer::Impl& server)
      : stream_(std::move(socket)), executor_(stream_.get_executor()), server_(server) {}

  // Runs when the last handler lets go, possibly while the io_context destroys pending work at
  // shutdown, so the mutex must still exist then.
  ~Session() {
    std::lock_guard lock(server_.sessions_mutex);
    server_.sessions.erase(this);
  }

  void start() {
    {
      std::lock_guard lock(server_.sessions_mutex);
      server_.sessions.emplace(this, weak_from_this());
    }
    // Starts reading on the session's strand, so all reads, writes and flag changes of this
    // session happen there.
    net::dispatch(executor_, [self = shared_from_this()] { self->read_header(); });
  }

  const net::any_io_executor& executor() const { return executor_; }

  // On the session's strand: close now if idle, else after the response.
  void close_when_idle() {
    // busy_ is true from a parsed header until the answer is written. An idle session is closed at
    // once; a busy one sees closing_ in send and read_header and closes after its answer.
    closing_ = true;
    if (!busy_) {
      beast::error_code ec;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      stream_.socket().close(ec);
    }
  }

  // Writes one chunk of a streamed body from a worker thread, waiting until
  // it is sent. False once the connection failed or the server gave up.
  bool write_chunk_blocking(std::string_view data) {
    struct State {
      std::mutex mutex;
      std::condition_variable done_cv;
      bool done = false;
      bool ok = false;
    };
    // State and buffer are shared with the write handler, because this call may return on a hard
    // stop before that handler has run.
    auto state = std::make_shared<State>();
    auto buffer = std::make_shared<std::string>(data);
    // The write must start on the strand, since the stream is only touched there; this worker
    // thread then waits for its result.
    net::post(executor_, [self = shared_from_this(), state, buffer] {
      self->stream_.expires_after(kIoTimeout);
      net::async_write(self->stream_, bhttp::make_chunk(net::buffer(*buffer)),
                       [state, buffer](beast::error_code ec, std::size_t) {
                         std::lock_guard lock(state->mutex);
                         state->done = true;
                         state->ok = !ec;
                         state->done_cv.notify_one();
                       });
    });
    std::unique_lock lock(state->mutex);
    // Waits in 100 ms steps, so a hard stop, which stops the io_context before the handler can
    // run, still releases this worker with false.
    while (!state->done) {
      if (server_.hard_stopped) return false;
      state->done_cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return state->ok;
  }

  void finish_stream(bool ok) {
    net::post(executor_, [self = shared_from_this(), ok] {
      // A failed stream gets no last chunk: the connection is closed so the client sees a
      // cut-short body.
      if (!ok) {
        self->log_request();
        return self->close();
      }
      self->stream_.expires_after(kIoTimeout);
      net::async_write(self->stream_, bhttp::make_chunk_last(), [self](beast::error_code ec, std::size_t) {
        // The last chunk ends the body; the connection then closes or reads the next request,
        // depending on keep-alive.
        self->after_write(ec, !self->keep_alive_);
      });
    });
  }

 private:
  void read_header() {
    // A new request starts here, so the session counts as idle until its header is parsed.
    busy_ = false;
    if (closing_ || server_.stopping) return close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.header_limit));
    // Until the path is known, the parser accepts the largest limit any path has, and on_header
    // narrows it. With a 1 MiB default and one path allowed 5 MiB, every header starts out with 5
    // MiB.
    parser_->body_limit(largest_body_limit());
    stream_.expires_after(server_.options.idle_timeout);
    read_until(false, &Session::on_header);
  }

  // Beast's read loop, but with the parser's exceptions caught: a field of
  // 64 KiB or more (header or trailer) overflows Beast's field table with a
  // length_error, which would leave through the io_context and end the
  // process. Here it ends this connection with a 431.
  using ReadStep = void (Session::*)(beast::error_code);
  void read_until(bool whole_message, ReadStep next) {
    // whole_message false stops at the end of the header; eager parsing is turned on only while
    // reading the body.
    read_whole_ = whole_message;
    read_next_ = next;
    parser_->eager(whole_message);
    parse_buffered();
  }

  // A read is complete at the end of the header or at the end of the whole message, depending on
  // what read_until asked for.
  bool read_done() const { return read_whole_ ? parser_->is_done() : parser_->is_header_done(); }
  void read_finished(beast::error_code ec) { (this->*read_next_)(ec); }

  void parse_buffered() {
    // Buffered bytes are parsed first, so bytes left from the previous read, such as a pipelined
    // request, are used before reading the socket again.
    while (!read_done() && buffer_.size() > 0) {
      beast::error_code ec;
      std::size_t used = 0;
      try {
        used = parser_->put(buffer_.data(), ec);
      } catch (const std::length_error&) {
        return reject(431, "Request header field too large");
      } catch (const std::exception& e) {
        log::error("http.read", std::string("reason=\"") + e.what() + "\"");
        return close();
      }
      buffer_.consume(used);
      // need_more, or no progress without an error, means the parser wants more bytes than the
      // buffer holds.
      if (ec == bhttp::error::need_more || (!ec && used == 0)) break;
      if (ec) return read_finished(ec);
    }
    if (read_done()) return read_finished({});
    // read_size gives 0 when the buffer cannot grow, and that ends the read with buffer_overflow.
    const std::size_t size = beast::read_size(buffer_, 65536);
    if (size == 0) return read_finished(bhttp::error::buffer_overflow);
    stream_.async_read_some(buffer_.prepare(size),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              // EOF before any byte of a message is a normal close. EOF in the
                              // middle of a message goes to the parser, which decides whether the
                              // message is complete.
                              if (ec == net::error::eof) {
                                if (!self->parser_->got_some())
                                  return self->read_finished(bhttp::error::end_of_stream);
                                ec = {};
                                self->parser_->put_eof(ec);
                                return self->read_finished(ec);
                              }
                              if (ec) return self->read_finished(ec);
                              self->parse_buffered();
                            });
  }

  void on_header(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) return reject(431, "Request header too large");
    if (ec == bhttp::error::body_limit) return handle_oversized();
    // The ends of a connection and time-outs close quietly with no answer; any other parse error
    // answers 400.
    if (ec == bhttp::error::end_of_stream || ec == net::error::operation_aborted ||
        ec == beast::error::timeout || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::bad_descriptor)
      return close();
    if (ec) return reject(400, "Bad request");
    busy_ = true;
    started_ = Clock::now();
    auto& message = parser_->get();
    // Now that the path is known, hold the body to that path's limit.
    std::size_t limit = body_limit_for(view(message.target()));
    // A declared Content-Length over this path's limit is answered before any body byte is read.
    if (auto length = parser_->content_length(); length && *length > limit) return handle_oversized();
    parser_->body_limit(limit);
    // A client asking for 100-continue holds its body until this line arrives, so it is written
    // only after the length check passed.
    if (beast::iequals(message[bhttp::field::expect], "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(stream_, net::buffer(kContinue),
                       [self = shared_from_this()](beast::error_code e, std::size_t) {
                         if (e) return self->close();
                         self->read_body();
                       });
      return;
    }
    read_body();
  }

  std::size_t largest_body_limit() const {
    std::size_t limit = server_.options.body_limit;
    for (const auto& [path, path_limit] : server_.options.body_limit_by_path)
      limit = std::max(limit, path_limit);
    return limit;
  }

  // The query is cut before the lookup, so /upload?x=1 uses the limit of /upload; paths that are
  // not listed get options.body_limit.
  std::size_t body_limit_for(std::string_view target) const {
    auto found = server_.options.body_limit_by_path.find(target.substr(0, target.find('?')));
    return found == server_.options.body_limit_by_path.end() ? server_.options.body_limit : found->second;
  }

  void read_body() {
    stream_.expires_after(kIoTimeout);
    read_until(true, &Session::on_read);
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return handle_oversized();
    if (ec) return close();
    auto message = parser_->release();
    // keep_alive_ follows the request; send may still turn it off for closing or shutdown.
    keep_alive_ = message.keep_alive();
    head_ = message.method() == bhttp::verb::head;
    dispatch(to_request(std::move(message)));
  }

  // The handler still answers (an /rpc caller needs its sealed error), from
  // the header alone; the unread body is drained after the answer.
  void handle_oversized() {
    // Only the header is passed on, with body_too_large set. Keep-alive is off, and after the
    // answer the unread body is drained and the connection closed.
    busy_ = true;
    started_ = Clock::now();
    auto message = parser_->release();
    message.body().clear();
    keep_alive_ = false;
    drain_after_write_ = true;
    head_ = false;
    HttpRequest request = to_request(std::move(message));
    request.body_too_large = true;
    dispatch(std::move(request));
  }

  void dispatch(HttpRequest request) {
    // The peer stays the same for the connection: asked once, not per request.
    if (!client_) {
      beast::error_code peer_error;
      auto peer = stream_.socket().remote_endpoint(peer_error);
      // When the peer address cannot be read, the client stays empty for the whole connection.
      client_ = peer_error ? std::string() : peer.address().to_string();
    }
    request.client = *client_;
    method_ = request.method.substr(0, kLoggedMethodLimit);
    path_ = without_bot_token(request.path.substr(0, kLoggedPathLimit));
    // The work guard keeps run() going while a worker holds the request.
    net::post(server_.workers, [self = shared_from_this(), request = std::move(request),
                                work = net::make_work_guard(server_.ioc)] {
      HttpResponse response;
      try {
        response = self->server_.handler(request);
      } catch (const std::exception& e) {
        log::error("http.failure", std::string("reason=\"") + e.what() + "\"");
        response = HttpResponse::error(500, "Internal server error");
      } catch (...) {
        // Nothing may leave a worker: the thread pool would end the process.
        log::error("http.failure", "reason=\"unknown exception\"");
        response = HttpResponse::error(500, "Internal server error");
      }
      net::post(self->executor_, [self, response = std::move(response)]() mutable {
        self->write_response(std::move(response));
      });
    });
  }

  void write_response(HttpResponse response) {
    try {
      send(std::move(response));
    } catch (const std::exception& e) {
      // An answer Beast cannot write (a header field of 64 KiB or more, a
      // status over 999) fails before anything is sent: a plain 500 instead.
      log::error("http.response", "path=" + path_ + " reason=\"" + e.what() + "\"");
      // The fallback 500 also closes the connection.
      keep_alive_ = false;
      send(HttpResponse::error(500, "Internal server error"));
    }
  }

  void send(HttpResponse response) {
    status_ = response.status;
    // The connection is kept only if the request asked for it and no close or shutdown is pending.
    const bool keep_alive = keep_alive_ && !closing_ && !server_.stopping;
    // A sized source wins over a stream; a response with neither is sent from its string body.
    if (response.source) return start_source(std::move(response), keep_alive);
    if (response.stream) return start_stream(std::move(response), keep_alive);
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    copy_headers(response, *message);
    message->keep_alive(keep_alive);
    // For HEAD the body is dropped, but Content-Length still states its size.
    const std::size_t length = response.body.size();
    if (!head_) message->body() = std::move(response.body);
    message->content_length(length);
    stream_.expires_after(kIoTimeout);
    bhttp::async_write(stream_, *message,
                       [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                         // need_eof is true when the message did not keep the connection alive,
                         // and then after_write closes it.
                         self->after_write(ec, message->need_eof());
                       });
  }

  // The header with Content-Length, then the body piece by piece on this
  // strand as the socket takes it: no worker waits on a slow download, and
  // each piece gets its own time-out.
  void start_source(HttpResponse response, bool keep_alive) {
    keep_alive_ = keep_alive;
    auto message = std::make_shared<bhttp::response<bhttp::empty_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    copy_headers(response, *message);
    message->keep_alive(keep_alive);
    message->content_length(response.source->length);
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*message);
    auto body = std::make_shared<SourceBody>(std::move(*response.source));
    stream_.expires_after(kIoTimeout);
    bhttp::async_write_header(
        stream_, *serializer,
        [self = shared_from_this(), message, serializer, body](beast::error_code ec, std::size_t) {
          // For HEAD the answer ends with its header, and the source is never read.
          if (ec || self->head_) return self->after_write(ec, !self->keep_alive_);
          self->send_piece(body);
        });
  }

  struct SourceBody {
    // remaining counts down from the declared length until every byte was sent.
    explicit SourceBody(BodySource s) : source(std::move(s)), remaining(source.length) {}
    BodySource source;
    std::uint64_t remaining;
    // One 64 KiB buffer serves every piece: each piece is written out from it before the next read
    // fills it again.
    std::array<char, 64 * 1024> buffer{};
  };

  void send_piece(const std::shared_ptr<SourceBody>& body) {
    if (body->remaining == 0) return after_write({}, !keep_alive_);
    // Asks for at most one buffer or what remains, so 150 KiB goes out as pieces of 64, 64 and 22
    // KiB. A source that reports more than asked is capped by min.
    std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(body->buffer.size(), body->remaining));
    std::size_t got = 0;
    try {
      got = std::min(body->source.read(body->buffer.data(), wanted), wanted);
    } catch (const std::exception& e) {
      log::error("http.body", std::string("reason=\"") + e.what() + "\"");
    } catch (...) {
      log::error("http.body", "reason=\"unknown exception\"");
    }
    // A read that returns 0 or throws before the declared length ends the piece loop here.
    if (got == 0) {
      // The client counts on the declared length; closing tells it the body is short.
      log::warn("http.body", "path=" + path_ + " reason=\"body ended before its declared length\"");
      log_request();
      return close();
    }
    body->remaining -= got;
    stream_.expires_after(kIoTimeout);
    net::async_write(stream_, net::buffer(body->buffer.data(), got),
                     [self = shared_from_this(), body](beast::error_code ec, std::size_t) {
                       if (ec) return self->after_write(ec, true);
                       self->send_piece(body);
                     });
  }

  void start_stream(HttpResponse response, bool keep_alive) {
    keep_alive_ = keep_alive;
    auto message = std::make_shared<bhttp::response<bhttp::empty_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    copy_headers(response, *message);
    message->keep_alive(keep_alive);
    // Chunked encoding, because a stream's length is not known ahead.
    message->chunked(true);
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*message);
    stream_.expires_after(kIoTimeout);
    bhttp::async_write_header(
        stream_, *serializer,
        [self = shared_from_this(), message, serializer, produce = std::move(response.stream)](
            beast::error_code ec, std::size_t) mutable {
          if (ec) return self->close();
          // A HEAD answer ends with its header: no producer, no body.
          if (self->head_) return self->after_write({}, !self->keep_alive_);
          // The producer runs on a worker, because each write_chunk_blocking waits for a write on
          // the strand, and waiting on the strand itself would never end.
          net::post(self->server_.workers,
                    [self, produce = std::move(produce), work = net::make_work_guard(self->server_.ioc)] {
                      struct Writer : ChunkWriter {
                        explicit Writer(Session& s) : session(s) {}
                        bool write(std::string_view data) override {
                          if (failed) return false;
                          if (data.empty()) return true;  // an empty chunk would end the body
                          // After a failure, every later write returns false without touching the
                          // session.
                          failed = !session.write_chunk_blocking(data);
                          return !failed;
                        }
                        Session& session;
                        bool failed = false;
                      } writer(*self);
                      bool produced = false;
                      try {
                        produce(writer);
                        produced = true;
                      } catch (const std::exception& e) {
                        log::error("http.stream", std::string("reason=\"") + e.what() + "\"");
                      } catch (...) {
                        log::error("http.stream", "reason=\"unknown exception\"");
                      }
                      // A failed producer gets no last chunk: the client must see the body is cut short.
                      self->finish_stream(produced && !writer.failed);
                    });
        });
  }

  // Logs the request first, then drains, closes, or reads the next request on the same connection.
  void after_write(beast::error_code ec, bool close_after) {
    log_request();
    // Draining follows only a successful answer to an oversized request; a failed write closes at
    // once.
    if (!ec && drain_after_write_) return drain_then_close();
    if (ec || close_after) return close();
    read_header();
  }

  void drain_then_close() {
    beast::error_code ignored;
    // Shutting the send side tells the client the answer is complete, while the rest of its body
    // is read and dropped for up to 2 seconds.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    drained_ = 0;
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  // Answers a request that cannot be read, then closes. The rest of its body
  // is drained briefly so that the client sees the answer instead of a reset.
  void reject(int status, std::string_view message) {
    // reject may run with the header only partly read, so the request's log fields are filled from
    // whatever the parser holds.
    busy_ = true;
    started_ = Clock::now();
    status_ = status;
    // The header may be cut short; log what was read of it.
    method_ = parser_ ? std::string(view(parser_->get().method_string()).substr(0, kLoggedMethodLimit))
                      : std::string();
    if (method_.empty()) method_ = "-";
    std::string_view target = parser_ ? view(parser_->get().target()) : std::string_view();
    path_ =
        target.empty()
            ? "-"
            : without_bot_token(std::string(target.substr(0, std::min(target.find('?'), kLoggedPathLimit))));
    HttpResponse response = HttpResponse::error(status, message);
    auto reply = std::make_shared<bhttp::response<bhttp::string_body>>();
    reply->version(11);
    reply->result(static_cast<unsigned>(status));
    copy_headers(response, *reply);
    reply->keep_alive(false);
    reply->body() = std::move(response.body);
    // prepare_payload sets Content-Length from the error body.
    reply->prepare_payload();
    stream_.expires_after(kIoTimeout);
    bhttp::async_write(stream_, *reply,
                       [self = shared_from_this(), reply](beast::error_code ec, std::size_t) {
                         self->log_request();
                         if (ec) return self->close();
                         self->drain_then_close();
                       });
  }

  void drain() {
    stream_.async_read_some(net::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              // Draining stops on any error, on the 2-second time-out, or after
                              // more than 8u << 20 = 8388608 bytes.
                              if (ec || self->drained_ > (8u << 20)) return self->close();
                              self->drain();
                            });
  }

  void log_request() {
    // method_ is cleared after each line, so a second call for the same request logs nothing.
    if (method_.empty()) return;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    char duration[32];
    // Milliseconds with three decimals: 1234 µs prints as 1.234.
    std::snprintf(duration, sizeof duration, "%.3f", static_cast<double>(micros) / 1000.0);
    // The path only: query strings may hold sealed inputs or addresses.
    log::info("http", "method=" + method_ + " path=" + path_ + " status=" + std::to_string(status_) +
                          " ms=" + duration);
    method_.clear();
  }

  // Errors are ignored: the socket may already be shut or closed.
  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  net::any_io_executor executor_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  // Re-created for each request by emplace in read_header, so no state carries over between
  // requests.
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bool busy_ = false;
  bool closing_ = false;
  bool keep_alive_ = true;
  bool head_ = false;
  bool drain_after_write_ = false;
  bool read_whole_ = false;
  // The step read_finished calls when the current read is done: on_header or on_read.
  ReadStep read_next_ = nullptr;
  int status_ = 0;
  std::string method_, path_;
  // Empty until the first dispatch asks the socket for the peer address.
  std::optional<std::string> client_;
  Clock::time_point started_;
  std::size_t drained_ = 0;
  std::array<char, 16384> drain_buffer_{};
};

}  // namespace

void HttpServer::Impl::accept() {
  // Each accepted connection gets its own strand from make_strand.
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    // operation_aborted comes from closing the acceptor at shutdown; accepting is not re-armed
    // then.
    if (stopping || ec == net::error::operation_aborted) return;
    if (!ec) {
      try {
        // A session that cannot be created is logged, and accepting goes on.
        std::make_shared<Session>(std::move(socket), *this)->start();
      } catch (const std::exception& e) {
        log::error("http.accept", std::string("reason=\"") + e.what() + "\"");
      }
      return accept();
    }
    log_accept_failure(ec);
    // The connection waits in the backlog while open ones finish and free
    // what it needs; meanwhile the open connections are served as usual.
    if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
        ec == net::error::no_memory || ec == boost::system::errc::too_many_files_open_in_system)
      return pause_accepting();
    // Other accept errors retry at once.
    accept();
  });
}

void HttpServer::Impl::pause_accepting() {
  accept_timer.expires_after(kAcceptPause);
  accept_timer.async_wait([this](beast::error_code ec) {
    // The timer is cancelled at shutdown, and stopping is checked again, so accepting does not
    // resume after a stop.
    if (!ec && !stopping) accept();
  });
}

// One line per interval however often accepting fails, with the count of the rest.
void HttpServer::Impl::log_accept_failure(const beast::error_code& ec) {
  const auto now = Clock::now();
  // Failures inside the interval are only counted; the next line written reports them as
  // repeated=N.
  if (now < next_accept_log) {
    ++unlogged_accept_failures;
    return;
  }
  std::string fields = "reason=\"" + ec.message() + "\"";
  if (unlogged_accept_failures > 0) fields += " repeated=" + std::to_string(unlogged_accept_failures);
  log::warn("http.accept", fields);
  unlogged_accept_failures = 0;
  next_accept_log = now + kAcceptLogInterval;
}

void HttpServer::Impl::begin_shutdown() {
  // exchange makes a second stop request do nothing.
  if (stopping.exchange(true)) return;
  beast::error_code ec;
  acceptor.close(ec);
  accept_timer.cancel();
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessions_mutex);
    // Strong references are taken under the lock, so the sessions cannot be destroyed before
    // close_when_idle runs on each of their strands.
    for (auto& [raw, weak] : sessions)
      if (auto session = weak.lock()) live.push_back(std::move(session));
  }
  for (auto& session : live) net::post(session->executor(), [session] { session->close_when_idle(); });
  watch_shutdown(Clock::now() + options.shutdown_grace);
}

void HttpServer::Impl::watch_shutdown(Clock::time_point deadline) {
  {
    std::lock_guard lock(sessions_mutex);
    // With no sessions left and the acceptor closed, the io_context runs out of work and run()
    // returns.
    if (sessions.empty()) return;  // nothing left: run() returns
  }
  // hard_stopped is set before ioc.stop(), so stream writers blocked on a worker return false
  // instead of waiting for handlers that will not run.
  if (Clock::now() >= deadline) {
    log::warn("http.shutdown", "reason=\"grace period over, closing remaining connections\"");
    hard_stopped = true;
    ioc.stop();
    return;
  }
  // Checks again every 50 ms until the sessions are gone or the deadline passes.
  shutdown_timer.expires_after(std::chrono::milliseconds(50));
  shutdown_timer.async_wait([this, deadline](beast::error_code ec) {
    if (!ec) watch_shutdown(deadline);
  });
}

HttpServer::HttpServer(ServerOptions options, RequestHandler handler)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler))) {
  beast::error_code ec;
  auto address = net::ip::make_address(impl_->options.host, ec);
  if (ec) throw std::runtime_error("invalid listen address " + impl_->options.host);
  tcp::endpoint endpoint(address, impl_->options.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // reuse_address lets a restarted server bind the port while old connections are still in
  // TIME_WAIT.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  // The first failing step stops the rest, and its error names the address and port.
  if (ec)
    throw std::runtime_error("cannot listen on " + impl_->options.host + ":" +
                             std::to_string(impl_->options.port) + ": " + ec.message());
}

HttpServer::~HttpServer() = default;

// Reads the port from the acceptor, so a server that was configured with port 0 reports the port
// the system chose.
std::uint16_t HttpServer::bound_port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string HttpServer::bound_address() const {
  auto endpoint = impl_->acceptor.local_endpoint();
  std::string host = endpoint.address().to_string();
  // IPv6 addresses are bracketed, as in [::1]:8080.
  if (endpoint.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(endpoint.port());
}

void HttpServer::run() {
  // Accepting is armed before the loop runs, so the loop has work from the start.
  impl_->accept();
  // The last line of defence: a handler that throws after all ends its own
  // connection (the handler and its session go with the exception), and the
  // loop goes on serving the others.
  for (;;) {
    try {
      // ioc.run returns normally only when it runs out of work or is stopped. An exception thrown
      // through it is logged, and the loop is run again.
      impl_->ioc.run();
      break;
    } catch (const std::exception& e) {
      log::error("http.failure", std::string("reason=\"") + e.what() + "\"");
    } catch (...) {
      log::error("http.failure", "reason=\"unknown exception\"");
    }
  }
  // join waits for the workers still running handlers or stream producers.
  impl_->stopping = true;
  impl_->workers.join();
}

void HttpServer::stop() {
  // Posting runs begin_shutdown on the loop thread, so stop may be called from any thread.
  net::post(impl_->ioc, [impl = impl_] { impl->begin_shutdown(); });
}

}  // namespace morvik::http
