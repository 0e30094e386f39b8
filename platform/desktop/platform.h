// The two ways to host the game: a window for people, a headless runner for
// scripts. Both return the process exit code.
#pragma once

#include "platform/desktop/host.h"
#include "platform/desktop/stop_signals.h"

namespace desktop {

// `script` may be null (no --script).
int runHeadless(Host& host, const Script* script);
int runWindow(Host& host, const Script* script);

}  // namespace desktop
