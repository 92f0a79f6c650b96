/*
 * Passes the embedded asset table and the command line to host_main and returns its status as the
 * exit code.
 */
#include "context/embedded_assets.hpp"
#include "main/host.hpp"

int main(int argc, char** argv) {
  return vlx::host::host_main(vlx::context::embedded_asset_table(), argc, argv);
}
