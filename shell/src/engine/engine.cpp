/*
 * Implements the platform-free half of the page bridge. on_message parses a posted string against
 * invoke_key_, checks access for this window's label and the page URL, finds the bound handler,
 * and hands it a Reply that carries the call id, the command and the current document counter. A
 * Reply settles once, reaches the main thread through the Link shared with every AppHandle, and is
 * dropped if another document was committed in the meantime; otherwise a settle script is
 * evaluated in the page. AppHandle reaches the engine only until detach_handles clears the Link.
 * The app constants and the event listen, unlisten, emit and emit_to commands are bound at
 * construction.
 */
#include "engine/engine.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <variant>

#include "core/bridge_message.hpp"
#include "core/capability.hpp"

namespace morvik {
namespace {

// JSON is a JS expression; invalid UTF-8 from the page is replaced, not thrown.
std::string to_js(const nlohmann::json& value) {
  // Compact output, with no indentation and no ASCII escaping; bad UTF-8 becomes the replacement
  // character rather than raising an exception inside a handler.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Four random_device draws, each printed as eight hex digits, give a 32-character key that
// on_message passes to parse_bridge_message with every message.
std::string random_key() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    key += part;
  }
  return key;
}

}  // namespace

void AppHandle::dispatch(std::function<void(Engine&)> task) const {
  // A default-constructed handle has no link and does nothing.
  if (!link_) return;
  std::lock_guard lock(link_->mutex);
  // The check and the dispatch happen under one lock, so detach_handles cannot clear the engine
  // between them.
  if (!link_->engine) return;
  // The task captures the shared link rather than the engine pointer and checks it again when it
  // runs, because the engine may be detached after queuing but before running.
  link_->engine->dispatch([link = link_, task = std::move(task)] {
    Engine* engine;
    {
      std::lock_guard inner(link->mutex);
      engine = link->engine;
    }
    // The task runs after the lock is released, so it may itself dispatch through an AppHandle
    // without locking the non-recursive mutex twice.
    if (engine) task(*engine);
  });
}

void AppHandle::emit(std::string event, nlohmann::json payload) const {
  dispatch([event = std::move(event), payload = std::move(payload)](Engine& engine) {
    engine.emit(event, payload);
  });
}

void AppHandle::exit(int status) const {
  dispatch([status](Engine& engine) { engine.terminate(status); });
}

void Reply::settle(bool ok, nlohmann::json value) {
  // settled_ is shared by every copy of this Reply, so the first resolve or reject from any copy
  // or thread wins and later calls return here.
  if (settled_->exchange(true)) return;
  // The document counter from call time travels with the answer, which lets Engine::settle drop it
  // if the page has changed since.
  app_.dispatch([document = document_, id = id_, command = command_, ok, value = std::move(value)](
                    Engine& engine) { engine.settle(document, id, command, ok, value); });
}

Engine::Engine(const AppConfig& config) : config_(config), invoke_key_(random_key()) {
  const char* trace = std::getenv("MORVIK_BRIDGE_TRACE");
  // Tracing is on only when the variable is exactly "1".
  trace_ = trace && std::string_view(trace) == "1";
  // Every handle and Reply copies this shared link, so it outlives the engine when they do.
  handle_.link_ = std::make_shared<AppHandle::Link>();
  handle_.link_->engine = this;
  bind_builtins();
}

void Engine::detach_handles() {
  std::lock_guard lock(handle_.link_->mutex);
  handle_.link_->engine = nullptr;
}

void Engine::bind(std::string command, CommandHandler handler) {
  handlers_[std::move(command)] = std::move(handler);
}

void Engine::on_document_committed() {
  // Bumping the counter makes every Reply issued to the previous document stale, and clearing
  // events_ drops that document's listeners.
  ++document_;
  events_.clear();
}

void Engine::on_message(std::string_view page_url, std::string_view text) {
  auto parsed = parse_bridge_message(text, invoke_key_);
  if (auto* malformed = std::get_if<MalformedCall>(&parsed)) {
    // A malformed message that still carries an id is rejected so the page's pending call settles;
    // without an id there is nothing to answer.
    if (malformed->id) {
      reject_call(*malformed->id, "(malformed message)", malformed->reason);
    } else {
      log_call("(malformed message)", "dropped: " + malformed->reason);
    }
    return;
  }
  auto& call = std::get<BridgeCall>(parsed);

  // Access is checked before the lookup, so a denied command gets the access reason even when a
  // handler is bound for it.
  AccessDecision access = authorize(config_.window.label, page_url, call.command);
  if (!access.allowed()) return reject_call(call.id, call.command, access.reason);

  auto handler = handlers_.find(call.command);
  if (handler == handlers_.end())
    return reject_call(call.id, call.command, call.command + " is not available on this platform");

  Reply reply;
  reply.app_ = handle_;
  reply.document_ = document_;
  reply.id_ = call.id;
  reply.command_ = call.command;
  // An exception thrown synchronously by the handler becomes a rejection; if the handler had
  // already settled, the settled flag makes this reject a no-op.
  try {
    handler->second(call.args, reply);
  } catch (const std::exception& e) {
    reply.reject(call.command + " failed: " + e.what());
  }
}

void Engine::settle(std::uint64_t document, std::uint64_t id, std::string_view command, bool ok,
                    const nlohmann::json& value) {
  // The outcome is logged even when the answer is dropped below.
  log_call(command, ok ? "resolved" : "rejected");
  if (document != document_) return;  // the calling document is gone
  // For id 7, ok true and value {"a":1}, this evaluates ...settle(7,true,{"a":1}); the guard makes
  // it a no-op on a page without the bridge object.
  eval("window.__MORVIK_INTERNALS__&&window.__MORVIK_INTERNALS__.settle(" + std::to_string(id) + "," +
       (ok ? "true" : "false") + "," + to_js(value) + ")");
}

void Engine::reject_call(std::uint64_t id, std::string_view command, const std::string& reason) {
  log_call(command, "rejected: " + reason);
  // There is no document check here because on_message calls this synchronously while the calling
  // document is current.
  eval("window.__MORVIK_INTERNALS__&&window.__MORVIK_INTERNALS__.settle(" + std::to_string(id) + ",false," +
       to_js(reason) + ")");
}

// Operation names and outcomes only: arguments may hold addresses or secrets.
void Engine::log_call(std::string_view command, std::string_view outcome) const {
  if (!trace_) return;
  std::fprintf(stderr, "morvik bridge: %.*s %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(outcome.size()), outcome.data());
}

void Engine::emit(std::string_view event, const nlohmann::json& payload) {
  // Each listener gets its own runCallback script with its own event id; with no listeners,
  // nothing is evaluated.
  for (const Listener& listener : events_.listeners_of(event)) {
    nlohmann::json message = {{"event", event}, {"id", listener.event_id}, {"payload", payload}};
    eval("window.__MORVIK_INTERNALS__&&window.__MORVIK_INTERNALS__.runCallback(" +
         std::to_string(listener.handler) + "," + to_js(message) + ")");
  }
}

void Engine::bind_builtins() {
  // Each constant handler keeps its own copy of the value, ignores the arguments and resolves with
  // that value on every call.
  auto constant = [this](const char* command, nlohmann::json value) {
    bind(command, [value](const nlohmann::json&, Reply reply) { reply.resolve(value); });
  };
  const AppIdentity& id = config_.identity;
  constant("plugin:app|version", id.version);
  constant("plugin:app|name", id.product_name);
  constant("plugin:app|identifier", id.identifier);
  constant("plugin:app|shell_version", id.version);  // the shell ships inside this program
  constant("plugin:app|bundle_type", nullptr);       // not installed from a package
  constant("plugin:app|supports_multiple_windows", false);

  bind("plugin:event|listen", [this](const nlohmann::json& args, Reply reply) {
    auto event_id = events_.listen(args);
    event_id ? reply.resolve(*event_id) : reply.reject(event_id.error().message);
  });
  bind("plugin:event|unlisten", [this](const nlohmann::json& args, Reply reply) {
    auto done = events_.unlisten(args);
    done ? reply.resolve() : reply.reject(done.error().message);
  });
  bind("plugin:event|emit", [this](const nlohmann::json& args, Reply reply) {
    auto message = parse_emit(args);
    if (!message) return reply.reject(message.error().message);
    // The event scripts are evaluated now, while the resolve is dispatched to a later main-loop
    // turn, so listeners run before the caller's promise settles.
    emit(message->event, message->payload);
    reply.resolve();
  });
  bind("plugin:event|emit_to", [this](const nlohmann::json& args, Reply reply) {
    bool addressed = false;
    auto message = parse_emit_to(args, config_.window.label, addressed);
    if (!message) return reply.reject(message.error().message);
    // The call resolves either way, but it emits here only when parse_emit_to, given this window's
    // label, has set addressed.
    if (addressed) emit(message->event, message->payload);
    reply.resolve();
  });
}

}  // namespace morvik
