#pragma once
// Byte strings that come from paths, URLs, the environment and requests.
#include <string>
#include <string_view>

namespace vlx::context {

bool is_valid_utf8(std::string_view bytes);

// The bytes with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Equal when ASCII letters are compared without regard to case; other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b);

// "%XY" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s);

}  // namespace vlx::context
