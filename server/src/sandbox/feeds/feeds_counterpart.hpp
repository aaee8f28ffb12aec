// A news site's feeds, with --sandbox, for the pet's idle thoughts:
//
//   GET /sandbox/feeds/news.rss    RSS 2.0 with a few headlines
//   GET /sandbox/feeds/news.atom   the same as Atom
//   GET /sandbox/feeds/broken.xml  a feed cut off in the middle
//   GET /sandbox/feeds/moved       a redirect to news.rss
#pragma once

#include "http/router.hpp"

namespace morvik::sandbox {

void add_feeds_counterpart(http::Router& router);

}  // namespace morvik::sandbox
