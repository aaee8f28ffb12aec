#pragma once
// Where the page's links lead. The window shows the application origin only:
// web links and new windows (target=_blank, window.open) go to the system's
// browser, mail and WeChat links to their applications, everything else
// nowhere. Frames inside the page (a payment page, say) load as usual.
#include <string_view>

namespace morvik {

enum class NavigationVerdict {
  load,          // let the webview load it
  open_outside,  // hand it to the system's default application instead
  ignore,
};

// A link or script asks for a new window.
NavigationVerdict new_window_verdict(std::string_view url);
// A navigation in the page or one of its frames (the webview does not say which).
NavigationVerdict navigation_verdict(std::string_view url);
// A response is about to replace the window's own document.
NavigationVerdict main_document_verdict(std::string_view url);

}  // namespace morvik
