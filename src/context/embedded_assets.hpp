#pragma once
// The front end compiled into this executable (target vlx_assets, generated at build time).
#include "context/assets.hpp"

namespace vlx::context {

const AssetTable& embedded_asset_table();

}  // namespace vlx::context
