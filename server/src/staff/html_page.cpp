/*
 * Builds the whole response for the sign-in pages: a fixed shell with inline styles, the escaped
 * title used as both <title> and heading, and the caller's body inserted raw.
 */
#include "staff/html_page.hpp"

#include "http/html_template.hpp"

namespace morvik::staff {

http::HttpResponse html_page(int status, std::string_view title, std::string_view body_html) {
  http::HttpResponse response;
  response.status = status;
  response.body =
      "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
      http::html_escape(title) +
      "</title><style>body{font-family:system-ui,sans-serif;max-width:28rem;margin:15vh auto;padding:0 1rem;"
      "line-height:1.6;color:#1f2329}h1{font-size:1.25rem}button,input{font:inherit;padding:.4rem .7rem;"
      "margin:.2rem 0}form{margin:1rem 0}</style></head><body><h1>" +
      http::html_escape(title) + "</h1>" + std::string(body_html) + "</body></html>";
  response.set_header("Content-Type", "text/html; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  // The policy blocks every script, frame and outside load and allows only the inline style block
  // above. no-store and no-referrer keep the page out of caches and keep its address out of
  // Referer headers.
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  response.set_header("Referrer-Policy", "no-referrer");
  return response;
}

}  // namespace morvik::staff
