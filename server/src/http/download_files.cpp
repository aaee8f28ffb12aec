#include "http/download_files.hpp"

#include <fstream>
#include <memory>

namespace morvik::http {

namespace fs = std::filesystem;

std::string_view download_content_type(const fs::path& file) {
  return file.extension() == ".sig" ? "text/plain; charset=utf-8" : "application/octet-stream";
}

HttpResponse DownloadFiles::serve(const HttpRequest& request, std::string_view path) const {
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse response = HttpResponse::error(405, "Method not allowed");
    response.set_header("Allow", "GET, HEAD");
    return response;
  }
  auto file = folder_.resolve(path);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return HttpResponse::error(404, "Not found");
  // The length comes from the opened file, so a file replaced meanwhile is
  // still sent whole and consistent.
  auto in = std::make_shared<std::ifstream>(*file, std::ios::binary | std::ios::ate);
  if (!*in) return HttpResponse::error(404, "Not found");
  auto length = static_cast<std::streamoff>(in->tellg());
  in->seekg(0);
  if (length < 0 || !*in) return HttpResponse::error(500, "Cannot read the file");

  HttpResponse response;
  response.set_header("Content-Type", std::string(download_content_type(*file)));
  // Installers are replaced under the same name when a new version ships.
  response.set_header("Cache-Control", "no-cache");
  response.source = BodySource{static_cast<std::uint64_t>(length), [in](char* buffer, std::size_t size) {
                                 in->read(buffer, static_cast<std::streamsize>(size));
                                 return static_cast<std::size_t>(in->gcount());
                               }};
  return response;
}

}  // namespace morvik::http
