/*
 * Fetches a staff-given link one hop at a time. resolve parses the URL with libcurl, keeps only
 * http and https, and resolves the host, rejecting it if any address is not public. fetch_link
 * then pins libcurl to the checked address, downloads with a byte cap and a timeout, and follows a
 * 3xx itself by running the next address through resolve again. Every failure becomes a
 * shop::Refusal with Reason::invalid and a Chinese message from the wordings below.
 * is_public_address, public_v4 and public_v6 decide which addresses pass.
 */
#include "outside/web/link_fetch.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"

namespace morvik::outside::web {

using shop::Reason;
using shop::Refusal;

namespace {

constexpr auto zh = shop::Locale::zh;
constexpr shop::Wording kBadUrl{"链接无效", "Invalid link"};
constexpr shop::Wording kScheme{"只能导入 http 或 https 链接", "Only http and https links can be imported"};
constexpr shop::Wording kUnresolved{"无法解析主机:{host}", "Cannot resolve the host: {host}"};
constexpr shop::Wording kPrivate{"不允许访问本机或内网地址:{host}",
                                 "Links to this machine or a private network are not allowed: {host}"};
constexpr shop::Wording kTooLarge{"链接内容太大(最多 {max} MB)",
                                  "The link's content is too large (at most {max} MB)"};
constexpr shop::Wording kTooManyRedirects{"跳转次数太多", "Too many redirects"};
constexpr shop::Wording kStatus{"链接返回 HTTP {status}", "The link answered HTTP {status}"};
constexpr shop::Wording kFailed{"无法获取链接:{reason}", "Cannot fetch the link: {reason}"};

// Every refusal here uses Reason::invalid and the zh text, with args filling placeholders such as
// {host}.
Refusal refused(const shop::Wording& wording, shop::Wording::Args args = {}) {
  return Refusal(Reason::invalid, wording.in(zh, args));
}

// Owns a CURLU for its scope. part returns nullopt when libcurl cannot give that piece, and it
// frees libcurl's copy after taking its own.
struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  }
};

// url is libcurl's normalised form of the link; host is as written, with brackets kept for an IPv6
// literal; port has the scheme default filled in; address is the first acceptable address in text
// form.
struct Target {
  std::string url, host, port, address;
};

// b holds the four address bytes in network order. Ranges are matched by masking the second byte:
// 172.31.x.x gives 31 & 0xF0 = 16 and is refused, while 172.32.x.x gives 32 and passes. The first
// test refuses 0/8, 10/8, 127/8 and everything from 224 up.
bool public_v4(const unsigned char* b) {
  if (b[0] == 0 || b[0] == 10 || b[0] == 127 || b[0] >= 224) return false;
  if (b[0] == 100 && (b[1] & 0xC0) == 64) return false;     // shared 100.64/10
  if (b[0] == 169 && b[1] == 254) return false;             // link-local
  if (b[0] == 172 && (b[1] & 0xF0) == 16) return false;     // 172.16/12
  if (b[0] == 192 && b[1] == 168) return false;             // 192.168/16
  if (b[0] == 192 && b[1] == 0 && b[2] == 0) return false;  // protocol assignments
  if (b[0] == 198 && (b[1] & 0xFE) == 18) return false;     // benchmarking 198.18/15
  return true;
}

bool public_v6(const unsigned char* b) {
  // IPv4-mapped (::ffff:0:0/96) and NAT64 (64:ff9b::/96) addresses carry an IPv4 address in their
  // last four bytes, and that address is judged by the IPv4 rules instead.
  static constexpr std::array<unsigned char, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  static constexpr std::array<unsigned char, 12> kNat64{0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, kMapped.data(), 12) == 0 || std::memcmp(b, kNat64.data(), 12) == 0)
    return public_v4(b + 12);
  // Requiring the first fifteen bytes to be zero covers :: and ::1, and also any address that
  // differs from them only in the last byte.
  bool zero_prefix = true;
  for (int i = 0; i < 15; ++i) zero_prefix = zero_prefix && b[i] == 0;
  if (zero_prefix) return false;                            // :: and ::1
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local fe80::/10
  if (b[0] == 0xFF) return false;                           // multicast
  return true;
}

// Resolves the URL's host and checks every address it has.
Target resolve(std::string_view link, const LinkLimits& limits) {
  UrlHandle handle;
  const std::string text(link);
  if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    throw refused(kBadUrl);
  auto scheme = handle.part(CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) throw refused(kScheme);
  auto host = handle.part(CURLUPART_HOST);
  // CURLU_DEFAULT_PORT gives the scheme's port, 80 or 443, when the link names none, so the pin
  // below always has a port.
  auto port = handle.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto full = handle.part(CURLUPART_URL);
  if (!host || host->empty() || !port || !full) throw refused(kBadUrl);
  std::string name = *host;
  // An IPv6 literal comes back as '[::1]', but getaddrinfo needs '::1'.
  if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
    throw refused(kUnresolved, {{"host", name}});
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  std::string first;
  // Every address is checked, so one private address among public ones refuses the host. Families
  // other than IPv4 and IPv6 are skipped, and a host with neither is reported as unresolved.
  for (addrinfo* a = found; a; a = a->ai_next) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (a->ai_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, buffer, sizeof buffer);
    else if (a->ai_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, buffer, sizeof buffer);
    else
      continue;
    if (!limits.allow_private && !is_public_address(buffer)) throw refused(kPrivate, {{"host", name}});
    if (first.empty()) first = buffer;
  }
  if (first.empty()) throw refused(kUnresolved, {{"host", name}});
  return {*full, *host, *port, first};
}

struct Transfer {
  std::string body;
  std::size_t max_bytes;
  bool too_large = false;
};

// The same cap as the file-size option below, for bodies whose length is not announced. The check
// comes before the append, and returning 0 makes libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (transfer->body.size() + n > transfer->max_bytes) {
    transfer->too_large = true;
    return 0;  // aborts the transfer
  }
  transfer->body.append(data, n);
  return n;
}

}  // namespace

bool is_public_address(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  // Text that is neither a numeric IPv4 nor a numeric IPv6 address, such as a host name, is never
  // public.
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return public_v4(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return public_v6(bytes);
  return false;
}

FetchedLink fetch_link(std::string_view url, const LinkLimits& limits) {
  std::string next(url);
  // The limit in whole MiB, for the message: the default 8 << 20 bytes shows as 8.
  const std::string max_mb = std::to_string(limits.max_bytes >> 20);
  // hop runs from 0 to max_redirects, so the default of 3 allows the first request plus three
  // redirects; a fourth redirect ends the loop.
  for (int hop = 0; hop <= limits.max_redirects; ++hop) {
    Target target = resolve(next, limits);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw refused(kFailed, {{"reason", "curl"}});
    // The connection goes to the address just checked, not to a second lookup.
    std::string host = target.host;
    std::string address =
        target.address.find(':') != std::string::npos ? "[" + target.address + "]" : target.address;
    std::string pin = host + ":" + target.port + ":" + address;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_list(
        curl_slist_append(nullptr, pin.c_str()), curl_slist_free_all);
    Transfer transfer{{}, limits.max_bytes, false};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve_list.get());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "morvik-server");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    // libcurl refuses early when the server announces a larger size; on_body catches bodies whose
    // length is not announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl_easy_perform(c);
    // too_large is tested first because on_body's abort also shows up as a curl error.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) throw refused(kTooLarge, {{"max", max_mb}});
    if (code != CURLE_OK) throw refused(kFailed, {{"reason", curl_easy_strerror(code)}});
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* location = nullptr;
      // With redirects off, libcurl still reports where the reply pointed, as an absolute URL; a
      // 3xx without a Location is refused with its status.
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
      if (!location) throw refused(kStatus, {{"status", std::to_string(status)}});
      next = location;
      continue;
    }
    // Only 200 counts as success; other 2xx statuses and all 4xx and 5xx statuses are refused.
    if (status != 200) throw refused(kStatus, {{"status", std::to_string(status)}});
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    // content_type is empty when the reply named none, and url is the last hop's address.
    return {target.url, type ? type : "", std::move(transfer.body)};
  }
  throw refused(kTooManyRedirects);
}

}  // namespace morvik::outside::web
