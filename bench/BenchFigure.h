#pragma once

// A benchmark's figures, each also on a line of its own that scripts/bench-compare reads:
//   BENCH <benchmark>.<figure> <value> <unit>
// The name holds no space; a figure keeps its name as long as it measures the same thing, so that
// two trees' runs line up.

#include <cstdio>
#include <string>

namespace bench {

inline void figure(const std::string &name, double value, const char *unit) {
  std::printf("BENCH %s %.6g %s\n", name.c_str(), value, unit);
  std::fflush(stdout);
}

} // namespace bench
