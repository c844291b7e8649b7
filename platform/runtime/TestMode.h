#pragma once

// What the test programs ask of the layers through the environment. Header-only, so that every
// library, shared or static, reads the same switches the same way.

#include <QString>
#include <QtGlobal>

namespace plat {

// True when the process runs under the tests (SUITE_TEST_MODE=1): message boxes are recorded,
// and datagrams go to loopback only.
inline bool isTestMode() {
  return qEnvironmentVariable("SUITE_TEST_MODE") == QLatin1String("1");
}

// True when the null sound devices are asked for (SUITE_NULL_AUDIO=1).
inline bool nullAudioRequested() {
  return qEnvironmentVariable("SUITE_NULL_AUDIO") == QLatin1String("1");
}

} // namespace plat
