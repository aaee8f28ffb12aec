// Serves the files of one folder as downloads (the client's installers and
// their signatures): exact names only, no entry-page fallback and no
// listing; each file is read from disk while it is sent.
#pragma once

#include <filesystem>
#include <string_view>

#include "http/message.hpp"
#include "http/static_files.hpp"

namespace morvik::http {

class DownloadFiles {
 public:
  explicit DownloadFiles(std::filesystem::path root) : folder_(std::move(root)) {}

  // `path` is the request path below the mount point, starting with "/".
  HttpResponse serve(const HttpRequest& request, std::string_view path) const;

 private:
  StaticFiles folder_;  // only for resolve(), which keeps paths inside the folder
};

// "text/plain" for signatures (".sig"), else "application/octet-stream".
std::string_view download_content_type(const std::filesystem::path& file);

}  // namespace morvik::http
