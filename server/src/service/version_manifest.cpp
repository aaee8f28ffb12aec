#include "service/version_manifest.hpp"

namespace morvik::service {

namespace {
// Returns the object unchanged once every value is a string; an empty object passes.
nlohmann::json text_map(const nlohmann::json& value, const std::string& name) {
  if (!value.is_object()) throw std::invalid_argument(name + " must be an object of texts");
  for (const auto& [key, item] : value.items())
    if (!item.is_string()) throw std::invalid_argument(name + "." + key + " must be text");
  return value;
}
}  // namespace

nlohmann::json normalize_version_manifest(const nlohmann::json& manifest) {
  if (!manifest.is_object()) throw std::invalid_argument("the version manifest must be a JSON object");
  nlohmann::json out = nlohmann::json::object();
  for (const char* name : {"version", "notes"}) {
    if (!manifest.contains(name)) continue;
    if (!manifest[name].is_string()) throw std::invalid_argument(std::string(name) + " must be text");
    out[name] = manifest[name];
  }
  for (const char* name : {"versions", "downloads"})
    if (manifest.contains(name)) out[name] = text_map(manifest[name], name);
  return out;
}

std::vector<std::string> insecure_downloads(const nlohmann::json& manifest) {
  std::vector<std::string> found;
  if (!manifest.contains("downloads")) return found;
  for (const auto& [os, address] : manifest["downloads"].items()) {
    // get_ref throws when an address is not a string, so this expects a manifest that already
    // passed normalize_version_manifest.
    const auto& text = address.get_ref<const std::string&>();
    if (text.rfind("http://", 0) == 0) found.push_back(os);
  }
  return found;
}

}  // namespace morvik::service
