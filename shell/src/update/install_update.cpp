#include "update/install_update.hpp"

#include "core/bridge_message.hpp"
#include "core/capability.hpp"

namespace morvik {

void install_update(const nlohmann::json& args, Reply reply) {
  auto url = string_arg(args, "url", kInstallUpdate);
  if (!url) return reply.reject(url.error().message);
  reply.reject("install_update 尚未实现");
}

}  // namespace morvik
