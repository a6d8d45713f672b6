#include "shell/bridge_script.hpp"

namespace quorvel::shell {

// Messages are JSON texts: {"kind":"invoke","name":…,"args":…} or {"kind":"window","name":…}.
// The native side answers each with a JSON text, {"value":…} or {"error":"…"}, so that a
// rejection reaches the page as the plain failure text.
const char* const bridge_script = R"js((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.quorvel;
  const post = (message) =>
    channel.postMessage(JSON.stringify(message)).then((answer) => {
      const outcome = JSON.parse(answer);
      if (Object.prototype.hasOwnProperty.call(outcome, 'error')) throw outcome.error;
      return outcome.value;
    });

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
})();
)js";

}  // namespace quorvel::shell
