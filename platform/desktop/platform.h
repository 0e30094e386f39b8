// The two ways to host the game: a window for people, a headless runner for
// scripts. Both return the process exit code.
#pragma once

#include "platform/desktop/host.h"

namespace desktop {

// `script` may be null (no --script).
int runHeadless(Host& host, const Script* script);
int runWindow(Host& host, const Script* script);

// Headless runs end on SIGTERM and SIGINT: the signal is noted and the run
// stops before its next frame, tidies up (the trace written, the temporary
// folder removed) and exits with 128 + the signal. A second signal ends the
// process at once. Call before anything is set up.
void catchStopSignals();
int stopSignal();  // the signal that came, 0 while none did

}  // namespace desktop
