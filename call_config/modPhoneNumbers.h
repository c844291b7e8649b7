#pragma once

#include <QString>

namespace hoxcfg {

// True when every character, taken in upper case, may be dialled: 0-9, A-D, P, T, "," or "&".
// True for the empty text.
bool IsValidDialString(const QString &text);

} // namespace hoxcfg
