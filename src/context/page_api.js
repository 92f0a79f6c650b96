(function () {
  "use strict";
  if (window.$BRIDGE_GLOBAL) return;
  var listeners = new Map();
  var nextListenerId = 1;
  function handler() {
    var w = window.webkit;
    return w && w.messageHandlers && w.messageHandlers.$MESSAGE_HANDLER;
  }
  function invoke(cmd, args) {
    var h = handler();
    if (!h) return Promise.reject("host bridge unavailable");
    var message = { cmd: String(cmd), args: args === undefined ? {} : args };
    var sent;
    try {
      sent = h.postMessage(message);
    } catch (e) {
      return Promise.reject(e && typeof e.message === "string" ? e.message : String(e));
    }
    return Promise.resolve(sent).then(
      function (value) { return value === undefined ? null : value; },
      function (e) { throw e && typeof e.message === "string" ? e.message : String(e); });
  }
  function listen(name, callback) {
    var event = String(name);
    return invoke("$LISTEN_COMMAND", { event: event }).then(function () {
      var id = nextListenerId++;
      var table = listeners.get(event);
      if (!table) listeners.set(event, (table = new Map()));
      table.set(id, callback);
      return function unlisten() {
        if (table.delete(id)) invoke("$UNLISTEN_COMMAND", { event: event, id: id }).catch(function () {});
      };
    });
  }
  function deliver(name, payload) {
    var table = listeners.get(name);
    if (!table) return;
    Array.from(table.values()).forEach(function (callback) {
      try {
        callback({ event: name, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }
  // core and event are fixed; the object stays open so that the dialog script can add its part.
  var bridge = {};
  Object.defineProperty(bridge, "core", { value: Object.freeze({ invoke: invoke }), enumerable: true });
  Object.defineProperty(bridge, "event", { value: Object.freeze({ listen: listen }), enumerable: true });
  Object.defineProperty(window, "$DELIVER_GLOBAL", { value: deliver });
  Object.defineProperty(window, "$BRIDGE_GLOBAL", { value: bridge });
})();
