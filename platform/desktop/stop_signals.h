// How a headless run ends on a signal (SIGTERM, SIGINT, SIGHUP, SIGPIPE).
// The first one is noted and the run stops before its next frame (the
// launch's wait for its decodes looks at it too): it tidies up as at any
// end, the trace written, the temporary writable folder removed, and exits
// with 128 + the signal. A second one means the run is not getting to its
// next frame: the handler itself puts the trace so far in place (its last
// whole line) and removes the temporary folder, then the process ends by
// that signal. A signal that reaches another thread is passed on to the
// main one, so the handler only ever interrupts the main thread. A SIGPIPE
// after the first signal is our own writes to a reader that has gone: they
// fail, and the run is ending anyway.
#pragma once

#include <string>

namespace desktop {

// Call from the main thread before anything is set up.
void catchStopSignals();
int stopSignal();  // the signal that came, 0 while none did

// What a second signal tidies itself; empty paths forget it. Main thread.
void tidyTraceOnSecondSignal(const std::string& temporary, const std::string& target);
void tidyFolderOnSecondSignal(const std::string& folder);

}  // namespace desktop
