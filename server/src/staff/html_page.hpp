// The small pages a browser window shows during sign-in (ours and the
// sandbox counterpart's): text only, escaped, no script.
#pragma once

#include <string>
#include <string_view>

#include "http/message.hpp"

namespace morvik::staff {

// A page with a title and a paragraph; `body_html` is put in as it is, so
// callers escape what they put in it.
http::HttpResponse html_page(int status, std::string_view title, std::string_view body_html);

}  // namespace morvik::staff
