// Serves the front end's build output. Unknown paths get index.html, so that
// the page's own router decides; paths that try to leave the folder get 404.
// A file's Brotli or gzip form made by the build ("x.js.br", "x.js.gz" beside
// "x.js") goes to clients whose Accept-Encoding takes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace morvik::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);

  HttpResponse serve(const HttpRequest& request) const;

  // The file a request path names inside the root, or nullopt when the path
  // is unsafe (escapes the root, has "..", NUL or backslashes) or malformed.
  std::optional<std::filesystem::path> resolve(std::string_view request_path) const;

 private:
  HttpResponse file_response(const std::filesystem::path& file, bool immutable,
                             std::string_view accept_encoding) const;
  std::filesystem::path root_;
};

std::string_view content_type_for(const std::filesystem::path& file);

// Whether an Accept-Encoding header value takes `coding` ("br", "gzip"):
// named, or covered by "*", with a q-value above zero.
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding);

}  // namespace morvik::http
