#pragma once

#include <functional>

namespace plat::audio::detail {

// The cores this process may run on: its CPU affinity (taskset, cgroups), at least 1.
int usableCores();

// Runs work(0) .. work(pieces - 1) at the same time: piece 0 on the calling thread, the others
// on worker threads kept for the life of the process (the calling thread takes those no worker
// has taken, so fewer threads only make it slower). Returns when all are done. work must not
// throw. Safe to call from several threads at once.
void runPieces(int pieces, const std::function<void(int)> &work);

} // namespace plat::audio::detail
