/*
 * Splits the incoming bytes into lines, carrying a partial line in line_ and a trailing "\r" in
 * after_cr_ from one push to the next. Each event is built from its lines and handed to on_event_
 * at the blank line that ends it. Events without a data line are dropped, and fields other than
 * event and data are ignored.
 */
#include "outside/ai/event_stream.hpp"

namespace morvik::outside::ai {

void EventStreamReader::push(std::string_view piece) {
  for (char c : piece) {
    // "\r\n" is one line end; a lone "\r" is one too.
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      std::string line = std::move(line_);
      line_.clear();
      take_line(line);
    } else {
      line_ += c;
    }
  }
}

void EventStreamReader::take_line(std::string_view line) {
  if (line.empty()) {
    if (has_data_) on_event_(event_);
    event_ = {};
    has_data_ = false;
    return;
  }
  if (line.front() == ':') return;
  std::size_t colon = line.find(':');
  std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    event_.name = std::string(value);
  } else if (field == "data") {
    if (has_data_) event_.data += '\n';
    event_.data += value;
    has_data_ = true;
  }
}

}  // namespace morvik::outside::ai
