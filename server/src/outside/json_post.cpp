/*
 * Wraps exchange for a JSON POST with a 256 KiB reply cap and turns transport errors into
 * PostError; it also builds base URLs for services addressed only by a path.
 */
#include "outside/json_post.hpp"

#include "outside/http_exchange.hpp"

namespace morvik::outside {

namespace {

// Chat bots answer small; more than this is not a reply we want.
constexpr std::size_t kReplyLimit = 256 * 1024;

}  // namespace

JsonReply post_json(const std::string& url, const nlohmann::json& body,
                    const std::vector<std::string>& headers, std::chrono::milliseconds timeout) {
  Exchange answer;
  try {
    answer = exchange(url, headers, body.dump(), timeout, kReplyLimit);
  } catch (const ExchangeError& e) {
    throw PostError(e.what());
  }
  JsonReply reply;
  reply.status = answer.status;
  // Parsing without exceptions leaves a discarded value for a reply that is not JSON, so callers
  // test its type instead of catching.
  reply.body = nlohmann::json::parse(answer.body, nullptr, false);
  return reply;
}

std::string resolve_base(const std::string& base, const std::string& local_origin) {
  std::string out = base.starts_with("/") ? local_origin + base : base;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace morvik::outside
