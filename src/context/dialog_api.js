(function () {
  "use strict";
  var bridge = window.$BRIDGE_GLOBAL;
  if (!bridge || !Object.isExtensible(bridge) || "dialog" in bridge) return;
  function invoke(cmd, args) { return bridge.core.invoke(cmd, args); }
  function form(kind) {
    return function (message, options) {
      var o = typeof options === "string" ? { title: options } : options || {};
      return invoke("dialog:message", { form: kind, message: String(message), options: o });
    };
  }
  function open(options) { return invoke("dialog:open", { options: options || {} }); }
  function save(options) { return invoke("dialog:save", { options: options || {} }); }
  Object.defineProperty(bridge, "dialog", {
    value: Object.freeze({ message: form("message"), ask: form("ask"), confirm: form("confirm"), open: open, save: save }),
    enumerable: true,
  });
  Object.freeze(bridge);
})();
