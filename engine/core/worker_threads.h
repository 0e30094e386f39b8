// Sizing and priority of the threads that work ahead of need (decoders).
// A phone may give the process fewer cores than it has (and a shell may pin
// it with taskset): workers are counted from the CPUs the process may run
// on, and run below the main thread's priority so a frame is never pushed
// off its core by work that can wait.
#pragma once

namespace eng {

// The CPUs this process may run on (its affinity mask), at least 1.
int usableCpuCount();

// Workers beside the main thread: one CPU is left to it (and to the GPU
// driver), within [1, most].
int workerCountBesideMainThread(int most);

// Lowers the calling thread's priority below the main thread's (a nice of
// +10 on Linux and Android: a tenth of a core's time against a busy main
// thread, all of it when the main thread waits). Does nothing elsewhere.
void lowerThisThreadPriority();

}  // namespace eng
