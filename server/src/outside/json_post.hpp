// One JSON POST to an outside service, for the small clients that need
// nothing more (chat bots). The URL may carry a token (Telegram puts it in
// the path), so neither it nor the body ever appears in an error.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::outside {

class PostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonReply {
  long status = 0;
  nlohmann::json body;  // discarded when the reply was no JSON
};

// Throws PostError when the service cannot be reached or answers too much.
JsonReply post_json(const std::string& url, const nlohmann::json& body,
                    const std::vector<std::string>& headers, std::chrono::milliseconds timeout);

// "http://127.0.0.1:8787" + "/sandbox/x" for a base that is only a path.
std::string resolve_base(const std::string& base, const std::string& local_origin);

}  // namespace morvik::outside
