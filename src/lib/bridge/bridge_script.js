// The page side of the command bridge, injected into the top frame of every window at document
// start, before any page script. The native side replaces the three placeholders with the
// per-launch secret (hex digits), the window's label and the platform name (both JSON strings).
//
// The secret lives only in this closure: frames get no copy of this script, and nothing here
// hands it to page code, so a frame that posts to the message handler itself is never answered.
// Everything the page can reach is frozen.
(function () {
  "use strict";
  var KEY = "@ORR_BRIDGE_KEY@";
  var LABEL = @ORR_BRIDGE_LABEL@;
  var PLATFORM = @ORR_BRIDGE_PLATFORM@;

  if (Object.prototype.hasOwnProperty.call(window, "__ORRIVALE_IPC__")) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orrivale_ipc;
  if (!channel) return;

  // Taken now, before page scripts could replace them.
  var postMessage = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseCtor = Promise;
  var isView = ArrayBuffer.isView;
  var btoaFn = window.btoa.bind(window);
  var fromCharCode = String.fromCharCode;
  var consoleError = console.error.bind(console);

  function toBase64(data) {
    var bytes = data instanceof ArrayBuffer ? new Uint8Array(data)
      : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    var binary = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoaFn(binary);
  }

  function rejectionText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function invoke(cmd, args) {
    var message;
    try {
      // The key is pasted in, never passed through a function the page could have replaced.
      message = '{"key":"' + KEY + '","cmd":' + stringify(String(cmd));
      if (args instanceof ArrayBuffer || isView(args)) {
        message += ',"bytes":' + stringify(toBase64(args)) + "}";
      } else {
        message += ',"args":' + (args === undefined ? "{}" : stringify(args)) + "}";
      }
    } catch (error) {
      return PromiseCtor.reject(rejectionText(error));
    }
    return postMessage(message).then(function (reply) {
      var envelope;
      try {
        envelope = typeof reply === "string" ? parse(reply) : reply;
      } catch (error) {
        throw "malformed reply to " + cmd;
      }
      if (envelope && envelope.ok === true) return envelope.value;
      if (envelope && envelope.ok === false && typeof envelope.error === "string") throw envelope.error;
      throw "malformed reply to " + cmd;
    }, function (error) {
      throw rejectionText(error);
    });
  }

  var handlers = new Map();
  var nextHandlerId = 1;

  // A label, a target record ({kind, label}), or options carrying one as `target`.
  function targetOf(options) {
    var target = options;
    if (options && typeof options === "object" && !("kind" in options)) target = options.target;
    if (typeof target === "string") return { kind: "AnyLabel", label: target };
    if (target && typeof target === "object" && target.kind === "AnyLabel") {
      return { kind: "AnyLabel", label: String(target.label) };
    }
    return { kind: "Any" };
  }

  function listen(event, handler, options) {
    if (typeof handler !== "function") return PromiseCtor.reject("listen needs a handler function");
    var handlerId = nextHandlerId++;
    // Registered before the native side knows it, so no event can arrive for an unknown id.
    handlers.set(handlerId, handler);
    var name = String(event);
    return invoke("plugin:event|listen", { event: name, target: targetOf(options), handler: handlerId }).then(
      function (eventId) {
        var active = true;
        return function unlisten() {
          if (!active) return;
          active = false;
          handlers.delete(handlerId);
          invoke("plugin:event|unlisten", { event: name, eventId: eventId }).catch(function (error) {
            consoleError("unlisten " + name + ": " + rejectionText(error));
          });
        };
      },
      function (error) {
        handlers.delete(handlerId);
        throw error;
      });
  }

  function dispatch(event, handlerIds, payload) {
    for (var i = 0; i < handlerIds.length; i++) {
      var handler = handlers.get(handlerIds[i]);
      if (!handler) continue;
      try {
        handler({ event: event, id: handlerIds[i], payload: payload });
      } catch (error) {
        consoleError(error);
      }
    }
  }

  var ipc = Object.freeze({
    invoke: invoke,
    listen: listen,
    emit: function (event, payload) {
      return invoke("plugin:event|emit", { event: String(event), payload: payload === undefined ? null : payload });
    },
    emitTo: function (label, event, payload) {
      return invoke("plugin:event|emit_to", {
        target: targetOf(label), event: String(event), payload: payload === undefined ? null : payload
      });
    },
    platform: Object.freeze({ platform: PLATFORM }),
    windowLabel: LABEL,
    isDesktopShell: true,
    _dispatch: dispatch
  });
  Object.defineProperty(window, "__ORRIVALE_IPC__", {
    value: ipc, writable: false, enumerable: false, configurable: false
  });
})();
