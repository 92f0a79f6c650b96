// The host around a test front end, for the end-to-end tests.
#include "context/assets.hpp"
#include "main/host.hpp"

namespace vlx::context {
const AssetTable& VLX_E2E_TABLE();
}

int main(int argc, char** argv) { return vlx::host::host_main(vlx::context::VLX_E2E_TABLE(), argc, argv); }
