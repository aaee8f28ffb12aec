/*
 * Performs HTTPS GETs with libcurl, either streaming an installer to disk with progress reports or
 * collecting a small body in memory. HttpsGet sets up one easy handle and can first load extra PEM
 * authorities through Authorities. It routes libcurl's header lines through HeadReader, which
 * spots the end of the final response head. The head handler runs once at that point and the body
 * handler runs for each chunk. A handler's error is kept in stopped_ and aborts the transfer;
 * download_installer and fetch_small supply the handlers and turn the outcome into their own
 * messages.
 */
#include "update/download.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "update/platform.hpp"

namespace morvik {
namespace {

void init_curl() {
  static std::once_flag once;
  // curl_global_init must run before any easy handle is used; call_once makes the first caller on
  // any thread run it and every later caller skip it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The extra authorities, read before the request so that an unreadable file
// is reported as such rather than as a TLS failure.
class Authorities {
 public:
  static Result<Authorities> load(const std::string& path) {
    Authorities authorities;
    // The BIO is freed on every return path of `load`; each certificate read from it is owned
    // separately by certs_.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!bio) return Error{"cannot read the extra certificate authorities in " + path};
    // Reads PEM blocks until PEM_read_bio_X509 returns null, so a file of three certificates
    // yields three entries; reading stops at the first block it cannot read and keeps the ones
    // before it.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
      authorities.certs_.emplace_back(cert, &X509_free);
    ERR_clear_error();  // the end of the file reads as an error
    if (authorities.certs_.empty()) return Error{"no PEM certificate in " + path};
    return authorities;
  }

  // CURLOPT_SSL_CTX_FUNCTION: runs after libcurl has loaded the system's
  // authorities into the context's store, so these only add to them.
  static CURLcode add_to_context(CURL*, void* ssl_ctx, void* self) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    // Each certificate is added whatever the previous add returned, so one rejected certificate
    // does not keep the rest out.
    for (const auto& cert : static_cast<Authorities*>(self)->certs_) X509_STORE_add_cert(store, cert.get());
    ERR_clear_error();  // a certificate already in the store is not a failure
    return CURLE_OK;
  }

 private:
  // Each X509 has its own deleter, so moving an Authorities into the optional in perform moves
  // ownership without copying certificates.
  std::vector<std::unique_ptr<X509, decltype(&X509_free)>> certs_;
};

// The fields of the response block being read; HeadReader resets them whenever a new status line
// starts.
struct ResponseHead {
  long status = 0;
  // Empty when the header is absent or is not a whole decimal number; download_installer then
  // gives the throttle a total of 0.
  std::optional<std::uint64_t> content_length;
  // Only the header's presence is recorded: a 3xx with Location counts as a redirect libcurl
  // follows, and a 3xx without one counts as final.
  bool has_location = false;
};

// Strips whitespace from both ends; the cast keeps isspace defined for bytes above 127.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Compares header names without regard to ASCII case, so "Content-Length" matches
// "content-length"; names of different lengths fail before any character is compared.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts only text that is entirely one number: "42" gives 42, while "42 ", "", or a value too
  // large for T gives nothing.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Reads header lines as libcurl hands them over, one block per response, and
// tells when the head of the final response is complete: interim (1xx)
// responses and the redirects libcurl follows are skipped.
class HeadReader {
 public:
  // True when `line` ends the final head.
  bool feed(std::string_view line) {
    if (complete_) return false;  // trailers of a chunked body
    // A status line starts a new block, so the previous block's fields are dropped. For "HTTP/1.1
    // 302 Found" the three characters after the first space, "302", give the status; a code that
    // cannot be parsed leaves 0.
    if (line.starts_with("HTTP/")) {
      head_ = {};
      std::size_t space = line.find(' ');
      if (space != std::string_view::npos)
        head_.status = parse_number<long>(trim(line.substr(space + 1, 3))).value_or(0);
      return false;
    }
    // A blank line ends a block. 100 Continue is interim and 301 with Location is followed, so
    // reading goes on; 200 completes the head, and so does a status of 0.
    if (trim(line).empty()) {
      bool interim = head_.status >= 100 && head_.status < 200;
      bool followed = head_.status >= 300 && head_.status < 400 && head_.has_location;
      complete_ = !interim && !followed;
      return complete_;
    }
    // Lines without a colon are skipped.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon), value = trim(line.substr(colon + 1));
    if (same_name(name, "location")) head_.has_location = true;
    // A later Content-Length in the same block overwrites an earlier one.
    if (same_name(name, "content-length")) head_.content_length = parse_number<std::uint64_t>(value);
    return false;
  }

  bool complete() const { return complete_; }
  const ResponseHead& head() const { return head_; }

 private:
  ResponseHead head_;
  bool complete_ = false;
};

// One GET. The handlers decide what to do with the final head and each body
// chunk; a handler's failure stops the transfer and is returned unchanged.
class HttpsGet {
 public:
  using HeadHandler = std::function<Result<void>(const ResponseHead&)>;
  using BodyHandler = std::function<Result<void>(std::string_view)>;

  // download_installer uses head_received to tell a request that failed from a download that broke
  // partway.
  struct Outcome {
    std::optional<Error> failure;  // nothing on success
    bool handler_failed = false;   // failure came from a handler
    bool head_received = false;    // the final response had begun
  };

  HttpsGet(HeadHandler on_head, BodyHandler on_body)
      : on_head_(std::move(on_head)), on_body_(std::move(on_body)) {}

  // Blocks until libcurl finishes, with both callbacks running on this thread. reader_ and
  // stopped_ are not reset here, so each HttpsGet serves a single call.
  Outcome perform(const std::string& url, const TlsTrust& trust) {
    init_curl();
    std::optional<Authorities> authorities;
    if (!trust.extra_ca_file.empty()) {
      auto loaded = Authorities::load(trust.extra_ca_file);
      // Reported before any connection is made, with both flags false, so callers treat it as a
      // failed request.
      if (!loaded) return {loaded.error(), false, false};
      authorities = std::move(*loaded);
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {Error{"cannot create the HTTP client"}, false, false};
    // Starts empty so the code below can tell whether libcurl wrote a detailed message and
    // otherwise fall back to curl_easy_strerror.
    char error_text[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads must not get SIGALRM
    // Only https addresses are accepted; an http URL fails inside curl_easy_perform instead of
    // being fetched.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A redirect may not leave TLS either.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Asks for up to 256 KiB per write callback, so the body handler sees fewer, larger chunks.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (!trust.system_ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trust.system_ca_file.c_str());
    if (authorities) {
      // This option is refused when libcurl uses a TLS backend other than OpenSSL; the extra
      // authorities could not be applied, so no request is made.
      if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &Authorities::add_to_context) != CURLE_OK)
        return {Error{"extra certificate authorities need libcurl built with OpenSSL"}, false, false};
      // The pointer stays valid for the whole transfer because `authorities` lives until perform
      // returns.
      curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*authorities);
    }
    // Both callbacks are static because libcurl takes plain function pointers; they receive `this`
    // back as their last argument.
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpsGet::on_header_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpsGet::on_body_chunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);

    CURLcode code = curl_easy_perform(c);
    // Checked before libcurl's code: aborting from a callback makes libcurl report a write error,
    // which would otherwise hide the handler's own message.
    if (stopped_) return {std::move(stopped_), true, reader_.complete()};
    if (code != CURLE_OK)
      return {Error{error_text[0] ? error_text : curl_easy_strerror(code)}, false, reader_.complete()};
    if (!reader_.complete()) {  // a response without a head of its own (HTTP/0.9)
      if (auto started = on_head_(reader_.head()); !started) return {started.error(), true, false};
    }
    return {std::nullopt, false, true};
  }

 private:
  // libcurl always passes an item size of 1, so the third argument is the byte count. Any return
  // value other than that count aborts the transfer.
  static std::size_t on_header_line(char* data, std::size_t, std::size_t size, void* self) {
    auto* get = static_cast<HttpsGet*>(self);
    // Only the line that completes the final head goes on to the head handler; every other line is
    // accepted as it is.
    if (!get->reader_.feed(std::string_view(data, size))) return size;
    if (auto started = get->on_head_(get->reader_.head()); !started) {
      get->stopped_ = started.error();
      return 0;  // aborts the transfer
    }
    return size;
  }

  // Returning 0 instead of `size` stops libcurl with a write error, and perform then returns the
  // stored handler error.
  static std::size_t on_body_chunk(char* data, std::size_t, std::size_t size, void* self) {
    auto* get = static_cast<HttpsGet*>(self);
    if (auto taken = get->on_body_(std::string_view(data, size)); !taken) {
      get->stopped_ = taken.error();
      return 0;
    }
    return size;
  }

  HeadHandler on_head_;
  BodyHandler on_body_;
  HeadReader reader_;
  std::optional<Error> stopped_;
};

}  // namespace

// Only the extra file comes from the environment; system_ca_file stays empty, so libcurl uses its
// default bundle.
TlsTrust tls_trust_from_environment() {
  const char* extra = std::getenv("MORVIK_EXTRA_CA_FILE");
  return TlsTrust{extra ? extra : "", ""};
}

Result<void> download_installer(const std::string& url, const std::string& path, const TlsTrust& trust,
                                const ProgressSink& progress) {
  // Both stay empty until the head handler accepts a 2xx head, so an error response never creates
  // a file; the body handler relies on them being set.
  std::optional<InstallerFile> file;
  std::optional<ProgressThrottle> throttle;

  HttpsGet get(
      [&](const ResponseHead& head) -> Result<void> {
        if (head.status < 200 || head.status > 299) return Error{http_status_failure(head.status)};
        auto created = InstallerFile::create(path);
        if (!created) return Error{failure(kCreateFileFailed, created.error().message)};
        file.emplace(std::move(*created));
        // An absent Content-Length becomes a total of 0 for the throttle.
        throttle.emplace(head.content_length.value_or(0));
        // The first progress event is sent as soon as the file exists, before any body byte
        // arrives.
        progress(throttle->first());
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        if (auto written = file->write_all(chunk); !written)
          return Error{failure(kWriteFailed, written.error().message)};
        // The throttle decides whether this chunk produces an event; `add` returns nothing when it
        // does not.
        if (auto event = throttle->add(chunk.size())) progress(*event);
        return {};
      });

  auto outcome = get.perform(url, trust);
  if (outcome.failure) {
    // Handler errors already carry their install_update message and pass through unchanged.
    // Transport errors get a step prefix: a request failure if the final head had not arrived, an
    // interrupted download if it had.
    if (outcome.handler_failed) return *outcome.failure;
    return Error{failure(outcome.head_received ? kReceiveFailed : kRequestFailed, outcome.failure->message)};
  }
  // Closing can report a write error that the earlier writes did not, so its failure counts as a
  // write failure too.
  if (auto closed = file->close(); !closed) return Error{failure(kWriteFailed, closed.error().message)};
  return {};
}

// Unlike download_installer, errors carry no step prefix; the caller wraps them.
Result<std::string> fetch_small(const std::string& url, const TlsTrust& trust, std::size_t limit) {
  std::string body;
  HttpsGet get(
      [](const ResponseHead& head) -> Result<void> {
        if (head.status < 200 || head.status > 299)
          return Error{"HTTP " + std::to_string(head.status) + " " + std::string(reason_phrase(head.status))};
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        // Checked before appending, so the body never exceeds `limit`: with a limit of 4096, 4000
        // bytes held and a 200-byte chunk, the total of 4200 fails.
        if (body.size() + chunk.size() > limit)
          return Error{"larger than " + std::to_string(limit) + " bytes"};
        body += chunk;
        return {};
      });
  auto outcome = get.perform(url, trust);
  if (outcome.failure) return *outcome.failure;
  return body;
}

}  // namespace morvik
