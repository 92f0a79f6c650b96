#pragma once
// The app's names, each written once: the product, its one window, and the version the build
// passes in.
#include <string_view>

#include "context/version.hpp"

namespace vlx::context {

inline constexpr std::string_view PRODUCT_NAME = "Vellix";
// The label of the app's one window; host commands and granted permissions are bound to it.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

}  // namespace vlx::context
