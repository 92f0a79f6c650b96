#pragma once
// The desktop host's start-up and wiring: shared records, schemes, commands, the main window,
// the menu and the files handed over by the system.
#include "context/assets.hpp"

namespace vlx::host {

// Assembles the application around the given front end and runs its event loop; answers the
// exit status when the loop ends. A context that cannot be built ends the process with 101.
int host_main(const context::AssetTable& assets, int argc, char** argv);

}  // namespace vlx::host
