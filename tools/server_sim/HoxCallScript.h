#pragma once

#include "tools/server_sim/HoxSimTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace sim {

// The audio module's call script: a small text file, or the same lines given on the command
// line with ';' between them. Blank lines and lines starting with '#' are skipped. Each call
// begins with "call <extension>"; the lines after it, up to the next "call", shape that call:
//
//   call 101
//   detail Caller ID=5551234          a detail line of the incoming call (repeatable; without
//   detail Caller ID Name=JANE ROE    any, one "Caller ID=<callerid>" line is sent)
//   detail Time On Hold=0
//   callerid 6135550000               the answer to msgCAGetCallerId (default 5551234)
//   name Names\Call17.vox             the answer to msgCAGetCallerName (default that file)
//   answer 4530 2050                  answer an instruction (4500, 4520-4560) with 2050 or
//                                     2030 instead of 2060
//   delay 500                         wait this many ms after the registration
//   hangup 3000                       the caller hangs up 3000 ms after the call is presented
//                                     unless it was processed (msgACCallDropped is sent)
//   hangup 3000 close                 ... by closing the connection instead
//   repeat 30000                      the same call again 30 s after each one connects (for
//                                     as long as the simulator runs; a copy waits for the
//                                     extension's registration like any call)
class HoxCallScript {
public:
  // The calls of a script, or std::nullopt with the line that is wrong in error.
  static std::optional<QList<HoxCall>> parse(const QString &text, QString *error);
};

} // namespace sim
