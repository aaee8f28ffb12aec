#pragma once
// What the page may ask of the host. One capability: window `main`, content
// of the application origin only.
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kInstallUpdate = "install_update";

enum class Verdict { allowed, wrong_window, foreign_origin, refused };

struct AccessDecision {
  Verdict verdict;
  std::string reason;  // empty when allowed
  bool allowed() const { return verdict == Verdict::allowed; }
};

// `command` is a bridge name: "plugin:" + set + "|" + operation for built-in
// operations, or the bare name of one of our own commands.
AccessDecision authorize(std::string_view window_label, std::string_view page_url, std::string_view command);

// Every built-in operation granted to the page, as bridge names.
std::vector<std::string> granted_operations();

}  // namespace morvik
