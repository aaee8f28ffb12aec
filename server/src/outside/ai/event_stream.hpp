// Server-sent events as the model providers stream them: "event:" names an
// event, "data:" lines carry it (several are joined with "\n"), a blank line
// ends it; lines starting with ":" are comments. Pieces may split anywhere,
// even inside a UTF-8 character or between "\r" and "\n".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace morvik::outside::ai {

struct StreamEvent {
  std::string name;  // empty when the event had no "event:" line
  std::string data;
};

class EventStreamReader {
 public:
  explicit EventStreamReader(std::function<void(const StreamEvent&)> on_event)
      : on_event_(std::move(on_event)) {}

  void push(std::string_view piece);
  // Bytes held back because their line has not ended yet.
  std::size_t pending() const { return line_.size(); }

 private:
  void take_line(std::string_view line);

  std::function<void(const StreamEvent&)> on_event_;
  std::string line_;
  bool after_cr_ = false;
  StreamEvent event_;
  bool has_data_ = false;
};

}  // namespace morvik::outside::ai
