/*
 * Turns the two embedded page scripts into text the page can run, and builds the statement that
 * hands one host event to it. A script goes from its raw bytes through fill_contract_names, which
 * swaps in the contract's names or fails as a whole, so no half-filled script gets out. Nothing is
 * cached: each call scans the template again.
 */
#include "context/page_scripts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "contract/page_bridge.hpp"

// From page_scripts.S: each file's bytes and their count.
extern "C" const char vlx_page_api_js[];
// The count alone bounds the view made from these bytes, so they need no terminating NUL.
extern "C" const std::uint64_t vlx_page_api_js_size;
extern "C" const char vlx_dialog_api_js[];
extern "C" const std::uint64_t vlx_dialog_api_js_size;

namespace vlx::context {
namespace {

// A contract name can be used in a script only once it has a row here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> CONTRACT_NAMES = {{
    {"BRIDGE_GLOBAL", contract::BRIDGE_GLOBAL},
    {"DELIVER_GLOBAL", contract::DELIVER_GLOBAL},
    {"MESSAGE_HANDLER", contract::MESSAGE_HANDLER},
    {"LISTEN_COMMAND", contract::LISTEN_COMMAND},
    {"UNLISTEN_COMMAND", contract::UNLISTEN_COMMAND},
}};

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_name_char(char c) { return is_upper(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::string_view page_api_template() {
  return {vlx_page_api_js, static_cast<std::size_t>(vlx_page_api_js_size)};
}

std::string_view dialog_api_template() {
  return {vlx_dialog_api_js, static_cast<std::size_t>(vlx_dialog_api_js_size)};
}

Result<std::string> fill_contract_names(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  std::size_t i = 0;
  while (i < script.size()) {
    // The size check stands before the look at the next character, so a "$" at the very end is
    // copied instead of reading past the view.
    if (script[i] != '$' || i + 1 == script.size() || !is_upper(script[i + 1])) {
      out += script[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < script.size() && is_name_char(script[end])) ++end;
    const std::string_view name = script.substr(i + 1, end - i - 1);
    const auto* known = std::find_if(CONTRACT_NAMES.begin(), CONTRACT_NAMES.end(),
                                     [&](const auto& entry) { return entry.first == name; });
    if (known == CONTRACT_NAMES.end()) {
      return fail("the page script holds $" + std::string(name) + ", which the bridge contract lacks");
    }
    // The scan resumes at the first character after the name, so in
    // "$LISTEN_COMMAND$UNLISTEN_COMMAND" the second "$" starts a placeholder of its own.
    out += known->second;
    i = end;
  }
  return out;
}

Result<std::string> page_api_script() { return fill_contract_names(page_api_template()); }

Result<std::string> dialog_api_script() { return fill_contract_names(dialog_api_template()); }

std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  // Bytes that are not valid UTF-8 become U+FFFD here; the default handler would throw.
  const auto js = [](const nlohmann::json& v) {
    // ASCII-only JSON is also a valid script literal.
    return v.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  // The "&&" guard makes the statement do nothing when the page has not defined the function, so
  // such an event is dropped without a script error.
  const std::string deliver = "window." + std::string(contract::DELIVER_GLOBAL);
  return deliver + "&&" + deliver + "(" + js(nlohmann::json(std::string(event))) + "," + js(payload) + ");";
}

}  // namespace vlx::context
