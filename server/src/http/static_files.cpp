/*
 * Maps request paths onto files under a root folder and answers GET and HEAD with their bytes.
 * serve percent-decodes and resolves the path, refusing any that would leave the root, and turns a
 * directory into its index.html. A path naming no file gets the root's index.html instead.
 * file_response prefers a ".br" or ".gz" file beside the target when the client accepts that
 * coding, and sets caching headers by whether the path lies under "/assets/".
 */
#include "http/static_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "util/url_codec.hpp"

namespace morvik::http {

namespace fs = std::filesystem;

// The root is made absolute and canonical once, so every later containment check compares against
// the same component list.
StaticFiles::StaticFiles(fs::path root) : root_(fs::weakly_canonical(fs::absolute(std::move(root)))) {
  // A root given as "/srv/www/" iterates with a trailing empty component that no resolved file
  // shares, so it is cut to "/srv/www"; the filesystem root itself is left alone.
  if (!root_.has_filename() && root_.has_parent_path() && root_ != root_.root_path())
    root_ = root_.parent_path();
}

std::string_view content_type_for(const fs::path& file) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
  };
  // Only the last extension counts, lowered so ".PNG" finds "image/png"; unknown or missing
  // extensions fall through to the generic binary type.
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "application/octet-stream";
}

std::optional<fs::path> StaticFiles::resolve(std::string_view request_path) const {
  // Decoding comes first, so an encoded "%2e%2e" is still seen and refused as "..".
  auto decoded = url::percent_decode(request_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos)
    return std::nullopt;
  fs::path relative;
  std::size_t start = 1;
  // Splits the decoded path on '/', dropping empty and "." segments: "/a//./b" builds "a/b", and
  // "/" alone builds an empty path, which names the root.
  while (start <= decoded->size()) {
    std::size_t slash = decoded->find('/', start);
    std::string segment = decoded->substr(start, slash - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") relative /= segment;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  fs::path candidate = root_ / relative;
  // Symbolic links inside the folder must not lead out of it either.
  std::error_code ec;
  fs::path real = fs::weakly_canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Compares whole components, not characters: with root "/srv/www", the path "/srv/www2/x"
  // differs at "www" against "www2" and is refused, though its text starts with the root's.
  auto [root_end, unused] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
  if (root_end != root_.end()) return std::nullopt;
  return real;
}

bool accepts_encoding(std::string_view accept_encoding, std::string_view coding) {
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  // Either stays empty until an item names it; a later item for the same name overrides an earlier
  // one.
  std::optional<bool> named, any;
  while (!accept_encoding.empty()) {
    std::size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    // Only the first parameter after ';' is looked at, and only when it is a q-value.
    std::size_t semicolon = item.find(';');
    std::string_view name = trim(item.substr(0, semicolon));
    bool wanted = true;
    if (semicolon != std::string_view::npos) {
      std::string_view parameter = trim(item.substr(semicolon + 1));
      if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
        // "q=0", "q=0.0", "q=0.000": refused; any other digit makes it wanted.
        std::string_view value = trim(parameter.substr(2));
        wanted = value.find_first_not_of("0.") != std::string_view::npos;
      }
    }
    if (same(name, coding)) named = wanted;
    if (name == "*") any = wanted;
  }
  // A named entry beats "*": "gzip;q=0, *" refuses gzip but takes br. With neither present the
  // coding is refused.
  return named.value_or(any.value_or(false));
}

HttpResponse StaticFiles::file_response(const fs::path& file, bool immutable,
                                        std::string_view accept_encoding) const {
  static constexpr std::pair<std::string_view, std::string_view> kForms[] = {{"br", ".br"}, {"gzip", ".gz"}};
  fs::path chosen = file;
  std::string_view coding;
  std::error_code ec;
  // Brotli is tried before gzip; the first form that is accepted and exists as a regular file
  // wins, otherwise the plain file is sent.
  for (const auto& [name, suffix] : kForms) {
    fs::path form = file;
    form += suffix;
    if (accepts_encoding(accept_encoding, name) && fs::is_regular_file(form, ec)) {
      chosen = std::move(form);
      coding = name;
      break;
    }
  }
  std::ifstream in(chosen, std::ios::binary);
  if (!in) return HttpResponse::error(404, "Not found");
  HttpResponse response;
  response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The type comes from the uncompressed name, so "app.js.br" is still served as JavaScript.
  response.set_header("Content-Type", std::string(content_type_for(file)));
  if (!coding.empty()) response.set_header("Content-Encoding", std::string(coding));
  // Caches keep each form apart.
  response.set_header("Vary", "Accept-Encoding");
  // Vite names assets by content hash, so they never change; the entry page must
  // be revalidated to pick up new asset names.
  response.set_header("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
  return response;
}

HttpResponse StaticFiles::serve(const HttpRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse response = HttpResponse::error(405, "Method not allowed");
    response.set_header("Allow", "GET, HEAD");
    return response;
  }
  auto file = resolve(request.path);
  if (!file) return HttpResponse::error(404, "Not found");
  std::error_code ec;
  // A directory is served through its index.html; if that is missing, the check below fails and
  // the root page is sent.
  if (fs::is_directory(*file, ec)) *file /= "index.html";
  if (fs::is_regular_file(*file, ec)) {
    // Tested on the raw request path, before decoding.
    bool hashed_asset = request.path.rfind("/assets/", 0) == 0;
    return file_response(*file, hashed_asset, request.header("accept-encoding"));
  }
  // Every unknown path gets the root's entry page without long caching, so the front end's own
  // router can handle it.
  return file_response(root_ / "index.html", false, request.header("accept-encoding"));
}

}  // namespace morvik::http
