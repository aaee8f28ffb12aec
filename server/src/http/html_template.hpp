// Pages the service writes itself come from HTML templates embedded at build
// time (server/resources/). A template names its values {{name}}; they are
// HTML-escaped when filled, so no value can add markup. A section
// {{#name}}...{{/name}} is kept when its flag is set and left out otherwise.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "http/message.hpp"

namespace morvik::http {

std::string html_escape(std::string_view text);

using TemplateValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;
using TemplateSections = std::initializer_list<std::pair<std::string_view, bool>>;

// Throws std::logic_error for a placeholder without a value or an unclosed
// section: a template and its caller that disagree are a programming fault.
std::string render_html(std::string_view html_template, TemplateValues values,
                        TemplateSections sections = {});

// An HTML page nobody may keep.
HttpResponse html_page(int status, std::string body);

}  // namespace morvik::http
