/*
 * Sends one mail per call over SMTP or SMTPS through libcurl. The constructor checks the
 * configured URL's scheme and the sender address, and records whether TLS must be enforced, which
 * is waived only for loopback hosts. send rejects recipients that are not plain addresses, builds
 * a complete RFC 5322 message with a base64 UTF-8 body, and uploads it through a read callback.
 * Any libcurl failure becomes a MailError.
 */
#include "mail/smtp_transport.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "store/database.hpp"

namespace morvik::mail {

namespace {

std::string base64(std::string_view bytes) {
  // Room for 4 output characters per started 3 input bytes plus the terminating NUL
  // EVP_EncodeBlock writes: 5 bytes reserve 8 + 1; the resize keeps the 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// RFC 2047 encoded word for a header holding UTF-8.
std::string encoded_word(std::string_view text) {
  return "=?UTF-8?B?" + base64(text) + "?=";
}

std::string rfc5322_date(std::int64_t ms) {
  // Milliseconds are truncated to whole seconds, and the time is rendered in UTC, hence the fixed
  // "+0000".
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buffer;
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    // Each byte becomes two lowercase hex digits, high nibble first, so 16 bytes give 32
    // characters.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool is_loopback(const std::string& host) {
  // Only these host forms count as local; any other host, named or numeric, must use TLS.
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

struct UrlHandle {
  CURLU* handle = curl_url();
  ~UrlHandle() { curl_url_cleanup(handle); }
};

struct Upload {
  std::string data;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // libcurl asks for at most size*count bytes; returning 0 once the offset reaches the end signals
  // the end of the message.
  std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
  std::copy_n(upload->data.data() + upload->offset, n, buffer);
  upload->offset += n;
  return n;
}

}  // namespace

bool is_plain_address(const std::string& address) {
  // Rejects spaces, control characters, angle brackets, commas, semicolons, quotes and
  // parentheses, so the value cannot leave the "<...>" it is wrapped in or name a second
  // recipient. It must have exactly one '@' with text on both sides, in 1..254 characters.
  if (address.empty() || address.size() > 254) return false;
  auto at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string::npos)
    return false;
  return std::none_of(address.begin(), address.end(), [](unsigned char c) {
    return c <= ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '(' || c == ')' ||
           c == 127;
  });
}

SmtpTransport::SmtpTransport(SmtpSettings settings) : settings_(std::move(settings)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UrlHandle url;
  char* scheme = nullptr;
  char* host = nullptr;
  // The URL is parsed with libcurl's own parser, the one that will later connect, so the checked
  // scheme and host are the ones used.
  if (curl_url_set(url.handle, CURLUPART_URL, settings_.url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.handle, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(url.handle, CURLUPART_HOST, &host, 0) != CURLUE_OK)
    throw std::invalid_argument("--smtp-url is not a valid address");
  std::string scheme_text = scheme, host_text = host;
  curl_free(scheme);
  curl_free(host);
  if (scheme_text != "smtp" && scheme_text != "smtps")
    throw std::invalid_argument("--smtp-url must start with smtp:// or smtps://");
  // With CURLUSESSL_ALL a session that cannot upgrade to TLS fails; with CURLUSESSL_TRY a loopback
  // relay may stay plaintext.
  require_tls_ = !is_loopback(host_text);
  if (!is_plain_address(settings_.from))
    throw std::invalid_argument("the mail sender must be a plain e-mail address");
}

SmtpTransport::~SmtpTransport() = default;

std::string SmtpTransport::format_message(const std::string& from, const store::Mail& mail,
                                          const std::string& message_id) {
  std::string body = base64(mail.text);
  std::string wrapped;
  // Base64 lines are cut at 76 characters, each ending in CRLF.
  for (std::size_t i = 0; i < body.size(); i += 76) wrapped += body.substr(i, 76) + "\r\n";
  // The constructor has checked that the sender holds exactly one '@', so this is the text after
  // it.
  std::string domain = from.substr(from.find('@') + 1);
  // The subject becomes an encoded word so non-ASCII text survives the header; a mail without a
  // creation time is dated now.
  return "Date: " + rfc5322_date(mail.created_at ? mail.created_at : store::now_ms()) + "\r\n" +
         "From: " + from + "\r\n" + "To: " + mail.to + "\r\n" + "Subject: " + encoded_word(mail.subject) +
         "\r\n" + "Message-ID: <" + message_id + "@" + domain + ">\r\n" +
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         wrapped;
}

void SmtpTransport::send(const store::Mail& mail) {
  if (!is_plain_address(mail.to)) throw MailError("recipient is not a plain e-mail address");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw MailError("cannot start an SMTP session");
  Upload upload{format_message(settings_.from, mail, random_hex(16)), 0};
  std::string from = "<" + settings_.from + ">";
  std::string to = "<" + mail.to + ">";
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
      curl_slist_append(nullptr, to.c_str()), curl_slist_free_all);
  char error[CURL_ERROR_SIZE] = "";
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, settings_.url.c_str());
  // Limits the session to the SMTP schemes, whatever the URL says.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(require_tls_ ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!settings_.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for timeouts, as it must when it runs off the main thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(h);
  // libcurl's detailed error text is preferred; when the buffer stayed empty, the generic text for
  // the code is used.
  if (rc != CURLE_OK) throw MailError(std::string("SMTP: ") + (*error ? error : curl_easy_strerror(rc)));
}

}  // namespace morvik::mail
