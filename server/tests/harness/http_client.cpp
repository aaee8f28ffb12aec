/*
 * Sends test HTTP requests through one libcurl easy handle that lives as long as the client. fetch
 * resets the handle's options, sets them from the Request, runs the transfer, and fills a Reply
 * through two callbacks: one collects the body and passes each piece to on_data, the other stores
 * headers under lower-case names. Resetting keeps curl's live connections, so the new-connection
 * count read afterwards shows whether keep-alive reused one.
 */
#include "harness/http_client.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace morvik::test {

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  // A missing header and an empty one both give "", and lookups must use lower-case names.
  return it == headers.end() ? "" : it->second;
}

HttpClient::HttpClient() : curl_(curl_easy_init()) {}
HttpClient::~HttpClient() {
  curl_easy_cleanup(curl_);
}

Reply HttpClient::fetch(const std::string& url, const Request& request) {
  struct Sink {
    Reply reply;
    const std::function<void(std::string_view)>* on_data;
  } sink{{}, &request.on_data};
  curl_easy_reset(curl_);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // Without NOBODY a HEAD request would wait for a body that never comes.
  if (request.method == "HEAD") curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
  if (request.method == "POST" || request.method == "PATCH") {
    // curl reads the body from request.body during perform, which works because request outlives
    // the call.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_slist* headers = nullptr;
  bool expect_given = false;
  for (const auto& h : request.headers) {
    headers = curl_slist_append(headers, h.c_str());
    expect_given = expect_given || h.rfind("Expect:", 0) == 0;
  }
  // No "100-continue" wait before large bodies.
  if (!expect_given) headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, request.path_as_is ? 1L : 0L);
  // nullptr clears any interface a previous request on this handle set.
  curl_easy_setopt(curl_, CURLOPT_INTERFACE,
                   request.source_address.empty() ? nullptr : request.source_address.c_str());
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(
      curl_, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        auto* s = static_cast<Sink*>(out);
        s->reply.body.append(data, size * n);
        if (*s->on_data) (*s->on_data)(std::string_view(data, size * n));
        // Returning fewer bytes than given would make curl abort the transfer.
        return size * n;
      });
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(
      curl_, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        std::string line(data, size * n);
        // The status line and the blank line end have no colon and are skipped; a repeated header
        // keeps its last value.
        if (auto colon = line.find(':'); colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          value.erase(value.find_last_not_of("\r\n ") + 1);
          (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
        }
        return size * n;
      });
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &sink.reply.headers);
  CURLcode rc = curl_easy_perform(curl_);
  curl_slist_free_all(headers);
  EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc) << " for " << url;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &sink.reply.status);
  // Zero here means the request went over a reused connection.
  curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &sink.reply.new_connections);
  return std::move(sink.reply);
}

}  // namespace morvik::test
