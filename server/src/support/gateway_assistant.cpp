/*
 * Answers a support question with an AI model through ai::AiGateway, streaming the reply through
 * MarkerFilter so the hand-over marker never reaches the buyer. GatewayAssistant passes requests
 * that the local rules claim straight to the local assistant. Otherwise it builds a system prompt
 * from related FAQs and knowledge chunks. It falls back to the local assistant when the model
 * fails before saying anything, replies with the marker, or returns no text.
 */
#include "support/gateway_assistant.hpp"

#include <cctype>

namespace morvik::support {

namespace {

// At most four related FAQs go into the prompt, next to every knowledge chunk the request carries.
constexpr std::size_t kFaqsInPrompt = 4;
constexpr int kMaxAnswerTokens = 1024;
// What the model says when the knowledge does not answer the question.
constexpr std::string_view kHandoffMarker = "[HANDOFF]";

// Locale "en" asks for English and any other value for Simplified Chinese. A knowledge chunk's
// first line becomes its question and the whole chunk its answer, so "Refunds\nOrders not
// delivered…" gives Q: Refunds, with the answer repeating that line.
std::string system_prompt(const std::string& locale, const std::vector<FaqEntry>& faqs,
                          const std::vector<std::string>& knowledge) {
  std::string prompt =
      "You are the customer support assistant of the online shop 云栈铺, which sells ready-made accounts and "
      "delivers them by e-mail.\n"
      "Answer the buyer's last message in ";
  prompt += locale == "en" ? "English" : "Simplified Chinese";
  prompt +=
      ", briefly and politely, using only the knowledge below. Never invent order details, credentials, "
      "prices or policies.\n"
      "If the knowledge does not answer the question, reply with exactly " +
      std::string(kHandoffMarker) + " and nothing else; a human agent will then take over.\n\nKnowledge:\n";
  // With no FAQs and no knowledge, the section reads (none), leaving the marker as the reply the
  // prompt asks for.
  if (faqs.empty() && knowledge.empty()) prompt += "(none)\n";
  for (const FaqEntry& faq : faqs) prompt += "\nQ: " + faq.question + "\nA: " + faq.answer + "\n";
  for (const std::string& chunk : knowledge) {
    std::size_t end = chunk.find('\n');
    if (end == std::string::npos) end = chunk.size();
    prompt += "\nQ: " + chunk.substr(0, end) + "\nA: " + chunk + "\n";
  }
  return prompt;
}

// Holds the reply back while it might still be the hand-over marker, then
// lets it through as it comes.
class MarkerFilter {
 public:
  explicit MarkerFilter(const std::function<void(std::string_view)>& out) : out_(out) {}

  // Held text is compared after leading whitespace. While it is at most 9 characters it must be a
  // prefix of the marker ("[HAN" keeps waiting, as does whitespace alone); once longer it must
  // begin with the marker, so "[HANDOFF] …" is held to the end. The first piece that breaks this
  // releases everything held and switches to passing text through.
  void push(std::string_view piece) {
    if (passing_) {
      emit(piece);
      return;
    }
    held_ += piece;
    std::string_view start = left_trimmed();
    if (start.size() <= kHandoffMarker.size() ? kHandoffMarker.starts_with(start)
                                              : start.starts_with(kHandoffMarker))
      return;
    passing_ = true;
    emit(std::exchange(held_, {}));
  }

  // At the end: true when the whole reply was the marker.
  bool finish() {
    if (passing_) return false;
    // Any reply that begins with the marker after leading whitespace counts as a hand-over,
    // trailing text included, and none of it is emitted.
    if (left_trimmed().starts_with(kHandoffMarker)) return true;
    // A held tail that was only part of the marker, such as "[HAND", is treated as a real reply
    // and sent.
    if (!held_.empty()) emit(std::exchange(held_, {}));
    return false;
  }

  bool emitted() const { return emitted_; }

 private:
  std::string_view left_trimmed() const {
    std::string_view s = held_;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
  }
  void emit(std::string_view text) {
    if (text.empty()) return;
    emitted_ = true;
    out_(text);
  }

  // A reference, so the filter must not outlive the callback it was built with; answer keeps it
  // local for that reason.
  const std::function<void(std::string_view)>& out_;
  std::string held_;
  bool passing_ = false;
  bool emitted_ = false;
};

class GatewayAssistant : public Assistant {
 public:
  GatewayAssistant(ai::AiGateway& gateway, std::shared_ptr<Assistant> local)
      : gateway_(gateway), local_(std::move(local)) {}

  AssistantOutcome answer(const AssistantRequest& request,
                          const std::function<void(std::string_view)>& emit) override {
    // The buyer's orders never reach a model, and what the rules decide
    // (verification, hand-over) stays exact.
    if (answered_by_rules(request)) return local_->answer(request, emit);

    ai::AiRequest call;
    call.feature = std::string(kSupportFeature);
    call.system = system_prompt(request.locale, related_faqs(request, kFaqsInPrompt), request.knowledge);
    for (const TranscriptLine& line : request.history) {
      // Empty lines and system lines are dropped; every role other than user is sent as assistant.
      if (line.content.empty() || line.role == "system") continue;
      call.messages.push_back({line.role == "user" ? "user" : "assistant", line.content});
    }
    // The current question goes last, after the history.
    call.messages.push_back({"user", request.question});
    call.max_tokens = kMaxAnswerTokens;
    MarkerFilter filter(emit);
    // Every streamed piece passes through the filter before it can reach emit.
    call.on_text = [&](std::string_view piece) { filter.push(piece); };

    ai::AiAnswer reply = gateway_.complete(call);
    // On failure, held text is dropped without calling finish. If something has already streamed,
    // the outcome asks for a human instead of starting a second answer.
    if (!reply.ok) {
      // Cut off half-way: a person finishes what the model began.
      if (filter.emitted()) return {.need_verify = false, .handoff = true};
      return local_->answer(request, emit);
    }
    if (filter.finish()) {
      // The local assistant's own words for handing over.
      AssistantRequest unanswerable = request;
      unanswerable.faqs.clear();
      return local_->answer(unanswerable, emit);
    }
    // A successful call that produced no text at all also falls back to the local assistant.
    if (!filter.emitted()) return local_->answer(request, emit);
    // A default outcome: the streamed text was the answer.
    return {};
  }

 private:
  ai::AiGateway& gateway_;
  std::shared_ptr<Assistant> local_;
};

}  // namespace

std::shared_ptr<Assistant> make_gateway_assistant(ai::AiGateway& gateway, std::shared_ptr<Assistant> local) {
  return std::make_shared<GatewayAssistant>(gateway, std::move(local));
}

}  // namespace morvik::support
