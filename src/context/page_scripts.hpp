#pragma once
// The scripts the host gives the page: the bridge object, its dialog part, and the statement that
// delivers a host event. The first two live beside this file as page_api.js and dialog_api.js,
// embedded at build time; the contract's names in them are written "$NAME" so that each is
// defined once, in contract/page_bridge.hpp, and filled in here.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/result.hpp"

namespace vlx::context {

// The embedded files as they are in the source tree, placeholders and all.
std::string_view page_api_template();
std::string_view dialog_api_template();

// The script with each "$NAME" ("$" and an upper-case name) replaced by the contract's NAME:
// BRIDGE_GLOBAL, DELIVER_GLOBAL, MESSAGE_HANDLER, LISTEN_COMMAND or UNLISTEN_COMMAND. Any other
// "$" is kept. Fails, naming it, on a placeholder the contract does not define.
Result<std::string> fill_contract_names(std::string_view script);

// The page API script: window.__VLX_BRIDGE__ = { core: { invoke }, event: { listen } } over the
// script message handler "vlx" with reply. invoke(cmd, args) posts {cmd, args} (args {} when
// left out); the host replies with the command's JSON value, or rejects with its message, which
// the promise rejects with as a plain string (WebKit's Error unwrapped). listen(name, cb) first calls the
// built-in "event:listen" with {event: name} and resolves to an unlisten function (which calls
// "event:unlisten"); cb receives {event, payload}.
Result<std::string> page_api_script();

// The second page script: when the bridge object exists, adds dialog.{message, ask, confirm,
// open, save}, which call the built-in "dialog:message" (all three forms), "dialog:open" and
// "dialog:save". None of them is granted, so the host refuses each call; the page never makes one.
Result<std::string> dialog_api_script();

// The script that delivers a host event to the page's listener table.
std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload);

}  // namespace vlx::context
