/*
 * Fills templates from left to right. Text up to each {{ is copied as is, and a {{name}} takes its
 * escaped value. A {{#name}} section is cut out up to its {{/name}} and, when its flag is set,
 * rendered recursively with the same values and flags.
 */
#include "http/html_template.hpp"

#include <stdexcept>

namespace morvik::http {

// Escapes the five characters that can open markup or end an attribute value: a<b"c becomes
// a&lt;b&quot;c. Every other byte, UTF-8 included, is copied unchanged.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string render_html(std::string_view html_template, TemplateValues values, TemplateSections sections) {
  std::string out;
  std::string_view rest = html_template;
  while (true) {
    std::size_t open = rest.find("{{");
    // With no {{ left, open is npos and substr copies the whole rest, so the loop ends right after
    // appending the tail.
    out += rest.substr(0, open);
    if (open == std::string_view::npos) return out;
    std::size_t close = rest.find("}}", open);
    if (close == std::string_view::npos) throw std::logic_error("template: unclosed {{");
    std::string_view name = rest.substr(open + 2, close - open - 2);
    rest.remove_prefix(close + 2);
    if (name.starts_with('#')) {
      name.remove_prefix(1);
      // The section ends at the first matching {{/name}}. Sections with other names inside it are
      // handled by the recursive render of its body.
      const std::string end = "{{/" + std::string(name) + "}}";
      std::size_t section_end = rest.find(end);
      if (section_end == std::string_view::npos) throw std::logic_error("template: unclosed section " + end);
      bool keep = false, known = false;
      // A later flag for the same name overrides an earlier one. A section with no flag throws
      // even when it would be left out.
      for (const auto& [section, flag] : sections)
        if (section == name) keep = flag, known = true;
      if (!known) throw std::logic_error("template: no flag for section " + std::string(name));
      std::string_view body = rest.substr(0, section_end);
      rest.remove_prefix(section_end + end.size());
      if (keep) out += render_html(body, values, sections);
      continue;
    }
    bool found = false;
    for (const auto& [key, value] : values)
      if (key == name) {
        out += html_escape(value);
        found = true;
        break;
      }
    // A placeholder with no value throws instead of rendering as empty text.
    if (!found) throw std::logic_error("template: no value for " + std::string(name));
  }
}

HttpResponse html_page(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", "text/html; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  return response;
}

}  // namespace morvik::http
