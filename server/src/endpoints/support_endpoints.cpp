/*
 * Registers the customer-facing support routes and a sandbox route that posts an agent's message
 * into a chat. Uploads are checked in a fixed order (session, declared type, empty, size, byte
 * signature) before ChatImages stores them. Stored images are served back by the name that follows
 * the image path prefix. Replies stream as server-sent events, written by a pending reply that
 * SupportDesk prepares before the stream starts.
 */
#include <algorithm>

#include "endpoints/endpoints.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

constexpr const char* kNotAnImage = "只能发送图片(PNG、JPEG、GIF 或 WebP)";
constexpr const char* kImageTooLarge = "图片不能超过 5MB";
constexpr const char* kImageEmpty = "图片内容为空";

HttpResponse upload(support::ChatImages& images, const http::HttpRequest& request) {
  // sessionId comes from the query string because the body holds the raw image. A missing or empty
  // value answers 400.
  auto chat_id = url::query_value(request.query, "sessionId");
  if (!chat_id || chat_id->empty()) return HttpResponse::error(400, "sessionId is required");
  std::string_view declared = request.header("content-type");
  // The declared type only has to start with "image/". A declared image type whose bytes match no
  // signature known to image_type_of still ends in 415 below.
  if (!declared.starts_with("image/")) return HttpResponse::error(415, kNotAnImage);
  if (request.body.empty()) return HttpResponse::error(400, kImageEmpty);
  // Emptiness is checked before size, so an empty body answers 400, not 413.
  if (request.body.size() > support::kMaxImageBytes) return HttpResponse::error(413, kImageTooLarge);
  // The bytes decide, not the header: the picture is served back under the
  // type its signature shows.
  auto type = support::image_type_of(request.body);
  if (!type) return HttpResponse::error(415, kNotAnImage);
  // ImageQuotaExceeded from add answers 413 with its own message; other exceptions pass on to the
  // server's handler wrapper.
  try {
    std::string url = images.add(*chat_id, request.client, *type, request.body);
    return no_store(HttpResponse::json(200, {{"url", url}}));
  } catch (const support::ImageQuotaExceeded& full) {
    return HttpResponse::error(413, full.what());
  }
}

HttpResponse image(const support::ChatImages& images, const http::HttpRequest& request) {
  // The name is whatever follows kImagePathPrefix in the path. A name that find does not know
  // answers 404.
  std::string_view name = std::string_view(request.path).substr(support::kImagePathPrefix.size());
  auto stored = images.find(name);
  if (!stored) return HttpResponse::error(404, "Not found");
  HttpResponse response;
  response.status = 200;
  // The bytes are moved out of the found copy into the body.
  response.body = std::move(stored->bytes);
  response.set_header("Content-Type", stored->content_type);
  // The name is random and the bytes never change.
  response.set_header("Cache-Control", "public, max-age=31536000, immutable");
  // With no allowed sources and a sandbox, the image opened on its own cannot load anything else
  // or run script as a page of this origin.
  response.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  return response;
}

// Deltas as the assistant writes them, then the hand-over (when wanted) and
// "done" last. Each event goes out as its own chunk, so the customer sees the
// reply grow.
HttpResponse reply(support::SupportDesk& desk, const input::Input& in) {
  // sessionId is read up to 64 characters and locale up to 8, and only zh and en pass.
  std::string chat_id = in.text("sessionId", 64);
  std::string locale = in.text("locale", 8);
  if (locale != "zh" && locale != "en") return HttpResponse::error(400, "locale must be zh or en");
  // prepare_reply runs before the response is returned, so anything it throws happens before the
  // event stream's header is sent. The reply's work runs later, inside the stream.
  std::shared_ptr<support::SupportDesk::Reply> pending = desk.prepare_reply(chat_id, locale);

  HttpResponse response;
  response.set_header("Content-Type", "text/event-stream; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  // Asks a proxy in front (nginx honours this header) not to buffer, so each event reaches the
  // customer as it is written.
  response.set_header("X-Accel-Buffering", "no");
  // The lambda holds the shared pending reply, which therefore lives until the stream ends on the
  // worker.
  response.stream = [pending](http::ChunkWriter& writer) {
    bool connected = true;
    // After the first failed write, connected stays false and later deltas are dropped. run still
    // goes on to its end, so its outcome is complete.
    auto outcome = pending->run([&](std::string_view piece) {
      if (connected) connected = writer.write_event("delta", {{"text", piece}});
    });
    // handoff is sent only when the outcome asks for it and the connection still works; done is
    // written last and carries needVerify.
    if (connected && outcome.handoff) connected = writer.write_event("handoff", json::object());
    if (connected) writer.write_event("done", {{"needVerify", outcome.need_verify}});
  };
  return response;
}

}  // namespace

void add_support_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk,
                           std::shared_ptr<support::ChatImages> images) {
  // The reply route streams events; the upload route takes the raw image body.
  router.add({"POST", "/api/support/reply", Access::Public, Body::json},
             [desk](const http::Call& call) { return reply(*desk, call.body); });
  router.add({"POST", kSupportUploadPath, Access::Public, Body::raw},
             [images](const http::Call& call) { return upload(*images, call.request); });
  router.add({"GET", std::string(support::kImagePathPrefix), Access::Public, Body::none, true},
             [images](const http::Call& call) { return image(*images, call.request); });
}

void add_support_sandbox_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk) {
  // content defaults to empty text when absent. status, when given, must be ai, waiting_human,
  // human or closed. agentName and status are passed to agent_message as optional values.
  router.add({"POST", "/api/sandbox/support/agent", Access::Public, Body::json}, [desk](
                                                                                     const http::Call& call) {
    const input::Input& in = call.body;
    std::string chat_id = in.text("sessionId", 64);
    std::string content = in.optional_text("content", 4000).value_or("");
    auto agent_name = in.optional_text("agentName", 40);
    auto status = in.optional_text("status", 16);
    if (status && *status != "ai" && *status != "waiting_human" && *status != "human" && *status != "closed")
      return HttpResponse::error(400, "status must be ai, waiting_human, human or closed");
    desk->agent_message(chat_id, content, agent_name, status);
    return HttpResponse::json(200, {{"ok", true}});
  });
}

}  // namespace morvik::endpoints
