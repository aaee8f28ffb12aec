// The support chat's assistant, behind an interface so that a hosted model
// can replace the local one. The desk decides what the assistant may see:
// orders (with their credentials) are handed over only as far as the customer
// has proven them theirs, so no provider can leak anyone else's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/customer_orders.hpp"

namespace morvik::support {

// A frequently asked question in the language of the conversation.
struct FaqEntry {
  std::int64_t id = 0;
  std::string question;
  std::string answer;
  std::string keywords;  // extra retrieval words, both languages
};

struct TranscriptLine {
  std::string role;  // "user", "assistant", "agent", "system"
  std::string content;
};

struct AssistantRequest {
  std::string locale;                   // "zh" or "en": the language to answer in
  std::string question;                 // the customer's latest message
  std::vector<TranscriptLine> history;  // earlier messages, oldest first
  std::vector<FaqEntry> faqs;
  // Knowledge-base chunks found for the question, best first: a first line
  // naming the subject, then the text.
  std::vector<std::string> knowledge;
  // The address the chat speaks for (claimed or proven); none when unknown.
  std::optional<std::string> email;
  // The customer has proven the address (account login or mailed code): `orders`
  // holds the address's latest orders. Otherwise `orders` holds at most the
  // one order whose number the customer gave, or nothing.
  bool email_confirmed = false;
  std::vector<CustomerOrder> orders;
};

struct AssistantOutcome {
  // The customer asked for something only the proven owner may see.
  bool need_verify = false;
  // A person should take over.
  bool handoff = false;
};

class Assistant {
 public:
  virtual ~Assistant() = default;
  // Answers the latest question, handing the text to `emit` piece by piece as
  // it is produced. Runs on a worker thread; may take its time.
  virtual AssistantOutcome answer(const AssistantRequest& request,
                                  const std::function<void(std::string_view)>& emit) = 0;
};

// The local rules settle this question on their own: a person is wanted, the
// customer's orders are asked about, or it is only a greeting or thanks.
bool answered_by_rules(const AssistantRequest& request);

// The questions sharing words with the customer's, best first, at most `limit`.
std::vector<FaqEntry> related_faqs(const AssistantRequest& request, std::size_t limit);

// Answers from the FAQ list and the customer's orders, without any network.
// `pace` is the pause between pieces, so the reply reads as typed.
std::shared_ptr<Assistant> make_local_assistant(
    std::chrono::milliseconds pace = std::chrono::milliseconds(25));

}  // namespace morvik::support
