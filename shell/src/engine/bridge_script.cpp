// The page side of the bridge. Runs at document start in the top frame of
// application-origin documents, before any script of the page.
#include <string>

#include "engine/engine.hpp"

namespace morvik {
namespace {

// The script is a template: __POST__ must be a JavaScript expression giving a function that sends
// one string to the host, and __KEY__ sits inside a string literal. Each invoke posts {id, cmd,
// args, key} as JSON, the shape parse_bridge_message reads; if post throws, the promise rejects at
// once and its id is freed. The guard on __MORVIK_INTERNALS__ makes a second run in the same
// document a no-op. Promise ids and callback ids come from one counter, so they never share a
// number. Both globals are defined non-writable and frozen. settle handles an id once and ignores
// unknown ids. listen drops its callback when the host refuses the listener. A press with detail 2
// sends internal_toggle_maximize; a first or third press starts dragging.
constexpr std::string_view kScript = R"js(
(() => {
  if (window.__MORVIK_INTERNALS__) return;
  const post = __POST__;
  const key = "__KEY__";
  const pending = new Map();
  const callbacks = new Map();
  let nextId = 1;

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        post(JSON.stringify({ id, cmd, args, key }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }
  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    (ok ? call.resolve : call.reject)(value);
  }
  function transformCallback(callback) {
    const id = nextId++;
    callbacks.set(id, callback);
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) callback(data);
  }

  Object.defineProperty(window, "__MORVIK_INTERNALS__", {
    value: Object.freeze({ invoke, settle, transformCallback, unregisterCallback, runCallback }),
  });

  const windowOp = (operation) => () => invoke("plugin:window|" + operation);
  async function listen(event, handler) {
    const callback = transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback });
    } catch (error) {
      unregisterCallback(callback);
      throw error;
    }
    return () => {
      unregisterCallback(callback);
      invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }

  Object.defineProperty(window, "__MORVIK__", {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({
        listen,
        emit: (event, payload) => invoke("plugin:event|emit", { event, payload }),
      }),
      app: Object.freeze({
        getVersion: () => invoke("plugin:app|version"),
        getName: () => invoke("plugin:app|name"),
        getIdentifier: () => invoke("plugin:app|identifier"),
      }),
      window: Object.freeze({
        minimize: windowOp("minimize"),
        toggleMaximize: windowOp("toggle_maximize"),
        close: windowOp("close"),
        startDragging: windowOp("start_dragging"),
        isMaximized: windowOp("is_maximized"),
      }),
    }),
  });

  // The front end draws its own title bar: a press on an element marked
  // data-morvik-drag-region (but not on a control inside it) moves the window,
  // a double press toggles maximise.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest("[data-morvik-drag-region]");
    if (!region) return;
    const control = event.target.closest("button, a, input, textarea, select, [contenteditable]");
    if (control && region.contains(control)) return;
    event.preventDefault();
    const operation = event.detail === 2 ? "internal_toggle_maximize" : "start_dragging";
    invoke("plugin:window|" + operation).catch(() => {});
  });
})();
)js";

// Replaces only the first occurrence; each placeholder appears exactly once in kScript.
void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

// post is substituted before invoke_key, each into the one place its placeholder holds. The key
// given here must equal the one passed to parse_bridge_message, or every call the page makes fails
// the key check and goes unanswered.
std::string bridge_script(std::string_view post, std::string_view invoke_key) {
  std::string script(kScript);
  replace(script, "__POST__", post);
  replace(script, "__KEY__", invoke_key);
  return script;
}

}  // namespace morvik
