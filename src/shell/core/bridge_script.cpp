/*
 * Builds the two bridge scripts the web views inject. A transport part, chosen per web view,
 * defines `post`, and a shared part builds `window.quorvel` and the drag region on top of it. Each
 * script is assembled once into a static string and wrapped in a strict-mode function that is
 * called at once. Only the two fixed window properties reach the page's global scope.
 */
#include "shell/core/bridge_script.hpp"

#include <string_view>

namespace quorvel::shell {
namespace {

// Messages are JSON texts: {"kind":"invoke","name":…,"args":…} or {"kind":"window","name":…}.
// The native side answers each with a JSON text, {"value":…} or {"error":"…"}, so that a
// rejection reaches the page as the plain failure text.
constexpr std::string_view webkit_transport = R"js(
  const channel = window.webkit.messageHandlers.quorvel;
  const post = (message) =>
    channel.postMessage(JSON.stringify(message)).then((answer) => {
      const outcome = JSON.parse(answer);
      if (Object.prototype.hasOwnProperty.call(outcome, 'error')) throw outcome.error;
      return outcome.value;
    });
)js";

// WebView2's messages have no reply of their own: each carries an "id", and the answer with the
// same "id" settles it. Events come over the same channel.
constexpr std::string_view webview2_transport = R"js(
  const webview = window.chrome.webview;
  const waiting = new Map();
  let lastId = 0;
  webview.addEventListener('message', ({data}) => {
    if (data === null || typeof data !== 'object') return;
    if (typeof data.event === 'string') {
      emit(data.event, data.payload);
      return;
    }
    const call = waiting.get(data.id);
    if (!call) return;
    waiting.delete(data.id);
    if (Object.prototype.hasOwnProperty.call(data, 'error')) call.reject(data.error);
    else call.resolve(data.value);
  });
  const post = (message) =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      waiting.set(id, {resolve, reject});
      webview.postMessage(JSON.stringify({...message, id}));
    });
)js";

// `emit` copies a name's handler set before looping, so a handler that unsubscribes does not
// disturb the loop, and a throwing handler is logged without stopping the others. `listen`
// resolves to the unsubscribe function. The two window properties are neither writable nor
// configurable, so page script cannot replace them. A double click (detail 2) on a marked element
// asks for toggleMaximize, which the native side refuses; the catch swallows that refusal, as it
// does any drag failure.
constexpr std::string_view shared_part = R"js(
  const request = (name, args) => post({kind: 'window', name, args});
  const windowRequests = [
    'minimize', 'unminimize', 'show', 'hide', 'close', 'startDragging',
    'scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize',
    'isFullscreen', 'isMinimized', 'isMaximized', 'isFocused', 'isDecorated', 'isResizable',
    'isMaximizable', 'isMinimizable', 'isClosable', 'isVisible', 'title',
    'currentMonitor', 'primaryMonitor', 'availableMonitors', 'theme',
    // Refused by the native side; present so that a call gets the refusal rather than a TypeError.
    'maximize', 'unmaximize', 'toggleMaximize', 'setSize', 'setMinSize', 'setMaxSize',
    'setPosition', 'center', 'setTitle', 'setResizable', 'setDecorations', 'setFullscreen',
    'setAlwaysOnTop', 'setFocus', 'setIcon', 'setSkipTaskbar',
  ];
  const windowApi = {};
  for (const name of windowRequests) windowApi[name] = (...args) => request(name, args);

  const listeners = new Map();
  const api = {
    invoke: (name, args = {}) => post({kind: 'invoke', name, args}),
    listen: (name, handler) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      const handlers = listeners.get(name);
      const entry = (event) => handler(event);
      handlers.add(entry);
      return Promise.resolve(() => { handlers.delete(entry); });
    },
    window: Object.freeze(windowApi),
  };
  const emit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        handler({event, payload});
      } catch (error) {
        console.error(error);
      }
    }
  };
  const fixed = {enumerable: false, configurable: false, writable: false};
  Object.defineProperty(window, 'quorvel', {...fixed, value: Object.freeze(api)});
  Object.defineProperty(window, '__quorvel_emit', {...fixed, value: emit});

  // Drag region: only an element that itself carries the mark, not its unmarked children.
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute('data-quorvel-drag-region')) return;
    request(event.detail === 2 ? 'toggleMaximize' : 'startDragging').catch(() => {});
  });
)js";

// The WebView2 listener calls `emit`, which the shared part declares later in the same function
// scope. That works because the listener runs only when a message arrives, after the whole script
// has run.
std::string script_with(std::string_view transport) {
    return "(() => {\n  'use strict';" + std::string(transport) + std::string(shared_part) + "})();\n";
}

}  // namespace

// A function-local static is built on the first call, with thread-safe initialisation, and the
// same reference is returned every time.
const std::string& webkit_bridge_script() {
    static const std::string script = script_with(webkit_transport);
    return script;
}

// Built on first use, like the WebKit script, and kept for the program's life.
const std::string& webview2_bridge_script() {
    static const std::string script = script_with(webview2_transport);
    return script;
}

}  // namespace quorvel::shell
