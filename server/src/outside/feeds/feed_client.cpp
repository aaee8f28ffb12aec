/*
 * Fetches and parses news feeds while keeping every connection on addresses that passed the
 * screening. fetch_feed loops over get_once; each call runs resolve, which checks the URL with
 * is_feed_url, looks the host up and screens each address with is_public_address, then pins curl
 * to exactly those addresses so that a second DNS lookup cannot swap them. Redirects are handed
 * back to the loop instead of being followed by curl, so each hop is resolved and screened again.
 * The final body goes to parse_feed, which walks the libxml2 tree, and any FeedError ends up in
 * the report's error.
 */
#include "outside/feeds/feed_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace morvik::outside::feeds {

namespace {

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libxml2 keeps the local name apart from the namespace prefix, so an rdf:RDF root reads as "RDF"
// and Atom elements match without their namespace; a nameless node reads as empty.
std::string_view name_of(const xmlNode* node) {
  return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string text_of(const xmlNode* node) {
  // xmlNodeGetContent returns a newly allocated concatenation of all descendant text, released by
  // xmlFree; null becomes an empty string.
  std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
  std::string out = text ? reinterpret_cast<const char*>(text.get()) : "";
  // Titles are shown on one line.
  std::string line;
  // Each run of spaces, tabs and line breaks becomes one space, and leading ones are dropped
  // because blank starts true; "  Hello\n  world " becomes "Hello world" once the trailing space
  // is popped below.
  bool blank = true;
  for (char c : out) {
    bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      if (!blank) line += ' ';
      blank = true;
    } else {
      line += c;
      blank = false;
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A missing attribute makes xmlGetProp return null, so it reads the same as an attribute present
// with an empty value.
std::string attribute(const xmlNode* node, const char* name) {
  std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlGetProp(node, BAD_CAST name), xmlFree);
  return value ? reinterpret_cast<const char*>(value.get()) : "";
}

// Returns the first element child with that local name, or null; text and comment nodes are
// skipped.
const xmlNode* child(const xmlNode* parent, std::string_view name) {
  for (const xmlNode* n = parent->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && name_of(n) == name) return n;
  return nullptr;
}

// An absent element and an empty one both yield an empty string.
std::string child_text(const xmlNode* parent, std::string_view name) {
  const xmlNode* n = child(parent, name);
  return n ? text_of(n) : "";
}

// Atom: the alternate link, or the first without rel.
std::string atom_link(const xmlNode* entry) {
  std::string first;
  // Returns the href of the first link, in document order, whose rel is missing, empty or
  // "alternate"; links with other rel values, such as "self", are passed over.
  for (const xmlNode* n = entry->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || name_of(n) != "link") continue;
    std::string rel = attribute(n, "rel");
    if (rel.empty() || rel == "alternate") return attribute(n, "href");
  }
  return first;
}

// Appends items in document order until the feed holds max. Items with an empty title are dropped
// and do not count toward max, so later ones can still fill the list.
void add_items(Feed& feed, const xmlNode* parent, std::string_view item_name, bool atom, std::size_t max) {
  for (const xmlNode* n = parent->children; n && feed.items.size() < max; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || name_of(n) != item_name) continue;
    FeedItem item{child_text(n, "title"), atom ? atom_link(n) : child_text(n, "link")};
    if (!item.title.empty()) feed.items.push_back(std::move(item));
  }
}

bool in_v4(const std::array<unsigned char, 4>& a, unsigned a0, unsigned a1, int bits) {
  std::uint32_t value = (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (a[2] << 8) | a[3];
  std::uint32_t net = (a0 << 24) | (a1 << 16);
  std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (value & mask) == (net & mask);
}

bool public_v4(const std::array<unsigned char, 4>& a) {
  return !(in_v4(a, 0, 0, 8) || in_v4(a, 10, 0, 8) || in_v4(a, 100, 64, 10) || in_v4(a, 127, 0, 8) ||
           in_v4(a, 169, 254, 16) || in_v4(a, 172, 16, 12) || in_v4(a, 192, 0, 24) ||
           in_v4(a, 192, 168, 16) || in_v4(a, 198, 18, 15) || a[0] >= 224);
}

struct Reply {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  // Returning fewer bytes than offered makes libcurl abort with a write error, and too_large lets
  // the caller report the size rather than that error. The limit counts decoded bytes, since
  // libcurl passes decompressed data here.
  if (reply->body.size() + size * count > reply->limit) {
    reply->too_large = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  // CURLU_DEFAULT_PORT fills in the scheme's default port when the URL names none, so https
  // without a port gives "443"; the string curl allocates is released with curl_free.
  if (curl_url_get(url, part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

struct Target {
  std::string host;  // without brackets
  std::string port;
  std::vector<std::string> addresses;
};

// Resolves the host and checks every address it has; throws FeedError.
Target resolve(const std::string& url, const FeedPolicy& policy) {
  if (!is_feed_url(url)) throw FeedError("not an http(s) address");
  CurlUrl parsed(curl_url(), curl_url_cleanup);
  curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  Target target;
  target.host = url_part(parsed.get(), CURLUPART_HOST).value_or("");
  target.port = url_part(parsed.get(), CURLUPART_PORT).value_or("80");
  // curl reports an IPv6 literal host in brackets, but getaddrinfo needs it bare; get_once puts
  // the brackets back in the pin.
  if (target.host.size() > 2 && target.host.front() == '[')
    target.host = target.host.substr(1, target.host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // AF_UNSPEC asks for both IPv4 and IPv6 results, and SOCK_STREAM keeps one entry per address
  // instead of one per socket type.
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0 || !found)
    throw FeedError("cannot resolve " + target.host);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  // Every resolved address is screened, because curl may connect to any address in the pin: one
  // private address among public ones rejects the whole host. Entries inet_ntop cannot render are
  // skipped, and duplicates are kept once.
  for (const addrinfo* a = found; a; a = a->ai_next) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* raw =
        a->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if (!inet_ntop(a->ai_family, raw, text.data(), text.size())) continue;
    std::string address(text.data());
    if (!policy.allow_private && !is_public_address(address))
      throw FeedError(target.host + " resolves to a private address");
    bool seen = false;
    for (const auto& known : target.addresses) seen = seen || known == address;
    if (!seen) target.addresses.push_back(address);
  }
  // When every entry was skipped there is nothing to pin, which is reported as a failed lookup.
  if (target.addresses.empty()) throw FeedError("cannot resolve " + target.host);
  return target;
}

// One GET pinned to the checked addresses; the redirect target, if any, in `location`.
std::string get_once(const std::string& url, const FeedPolicy& policy, std::string& location) {
  Target target = resolve(url, policy);
  std::string pin = target.host + ":" + target.port + ":";
  for (std::size_t i = 0; i < target.addresses.size(); ++i) {
    bool v6 = target.addresses[i].find(':') != std::string::npos;
    pin += (i ? "," : "") + (v6 ? "[" + target.addresses[i] + "]" : target.addresses[i]);
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_list(
      curl_slist_append(nullptr, pin.c_str()), curl_slist_free_all);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw FeedError("cannot start a request");
  Reply reply;
  reply.limit = policy.max_bytes;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_list.get());
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // a proxy would connect elsewhere than we checked
  // Redirects go back to fetch_feed instead, so the next hop gets its own resolve and check.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals for timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.timeout.count()));
  // Rejects the transfer early when the server announces a length over the limit; collect covers
  // bodies with no announced length and bodies that grow past it.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.max_bytes));
  // An empty string offers every encoding this libcurl supports and decodes the body
  // transparently.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "morvik-feeds/1");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  CURLcode rc = curl_easy_perform(h);
  // too_large is checked first because a stop in collect surfaces in rc as a write error.
  if (reply.too_large || rc == CURLE_FILESIZE_EXCEEDED) throw FeedError("the feed is too large");
  if (rc != CURLE_OK) throw FeedError(curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Any 3xx is a redirect. CURLINFO_REDIRECT_URL holds the absolute target even with following
  // switched off, and the empty return plus a set location tell fetch_feed to loop.
  if (status >= 300 && status < 400) {
    char* next = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (!next) throw FeedError("redirect without a target");
    location = next;
    return {};
  }
  // Every other status, including other 2xx codes such as 204, is a failure.
  if (status != 200) throw FeedError("HTTP " + std::to_string(status));
  return std::move(reply.body);
}

}  // namespace

// Empty strings, strings over 2048 bytes and any control or space byte are rejected before
// parsing; bytes above 127 pass, since the cast to unsigned char keeps them above ' '.
bool is_feed_url(std::string_view url) {
  if (url.empty() || url.size() > 2048) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  CurlUrl parsed(curl_url(), curl_url_cleanup);
  if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  return scheme && (*scheme == "http" || *scheme == "https") && host && !host->empty();
}

bool is_public_address(std::string_view address) {
  std::string text(address);
  std::array<unsigned char, 4> v4{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return public_v4(v4);
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) != 1) return false;
  const std::array<unsigned char, 12> mapped_prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6.data(), mapped_prefix.data(), 12) == 0)
    return public_v4({v6[12], v6[13], v6[14], v6[15]});
  // Only the first 15 bytes must be zero, so besides :: and ::1 every address from ::2 to ::ff
  // also counts as not public.
  bool leading_zeros = std::all_of(v6.begin(), v6.begin() + 15, [](unsigned char b) { return b == 0; });
  if (leading_zeros) return false;                                                     // :: and ::1
  if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) return false;                           // link-local
  if ((v6[0] & 0xfe) == 0xfc) return false;                                            // unique local
  if (v6[0] == 0xff) return false;                                                     // multicast
  if (v6[0] == 0x20 && v6[1] == 0x01 && v6[2] == 0x0d && v6[3] == 0xb8) return false;  // documentation
  // NAT64 carries an IPv4 address in its last four bytes.
  const std::array<unsigned char, 12> nat64{0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(v6.data(), nat64.data(), 12) == 0) return public_v4({v6[12], v6[13], v6[14], v6[15]});
  return true;
}

Feed parse_feed(std::string_view xml, std::size_t max_items) {
  // No entity expansion, no DTD loading, no network: a feed cannot reach
  // files or other hosts through the parser.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // A document that fails to parse gives null; the flags above keep libxml2 from printing its
  // errors and warnings.
  if (!doc) throw FeedError("not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) throw FeedError("empty document");
  Feed feed;
  // The root's local name picks the layout: rss reads title and item elements under its channel,
  // feed reads title and entry elements under the root, and RDF takes its title from the channel
  // but its items from the root.
  std::string_view root_name = name_of(root);
  if (root_name == "rss") {
    const xmlNode* channel = child(root, "channel");
    if (!channel) throw FeedError("RSS without a channel");
    feed.title = child_text(channel, "title");
    add_items(feed, channel, "item", false, max_items);
  } else if (root_name == "feed") {
    feed.title = child_text(root, "title");
    add_items(feed, root, "entry", true, max_items);
  } else if (root_name == "RDF") {
    if (const xmlNode* channel = child(root, "channel")) feed.title = child_text(channel, "title");
    add_items(feed, root, "item", false, max_items);
  } else {
    throw FeedError("not an RSS or Atom feed");
  }
  return feed;
}

FeedReport fetch_feed(const std::string& url, const FeedPolicy& policy) {
  FeedReport report;
  report.url = url;
  // A FeedError from any hop or from parsing ends in report.error, with ok left false.
  try {
    std::string next = url;
    // hop counts the fetches that came back as a redirect. With max_redirects 3, hops 0, 1 and 2
    // may redirect and a redirect at hop 3 throws, so at most three redirects are followed.
    for (int hop = 0;; ++hop) {
      std::string location;
      std::string body = get_once(next, policy, location);
      if (location.empty()) {
        report.feed = parse_feed(body, policy.max_items);
        report.ok = true;
        break;
      }
      if (hop >= policy.max_redirects) throw FeedError("too many redirects");
      // The new location goes through resolve again, so a redirect to a private address is caught
      // like a typed one.
      next = location;
    }
  } catch (const FeedError& e) {
    report.error = e.what();
  }
  return report;
}

}  // namespace morvik::outside::feeds
