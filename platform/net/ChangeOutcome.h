#pragma once

#include "platform/runtime/Error.h"

#include <QString>

namespace plat::net {

// How an exchange that changes the server ended. Done and Refused are the command's own answer
// (or a failure before the command could leave, which leaves the server as it was); Unknown is
// every other end after the command may have left: the answer lost, late past the time-out, the
// connection dropped, a line out of step in its place, the wait cut short. An Unknown change is
// read back from the server before a window reports it or sends it again.
enum class ChangeOutcome { Done, Refused, Unknown };

// The outcome of an action that raised failure. Only the server's own refusal
// (ErrServerReply) and the failures raised before anything is sent (a busy control, no
// connection, a value that cannot be sent, a local file that cannot be read) are Refused.
ChangeOutcome changeOutcome(const plat::Error &failure);
ChangeOutcome changeOutcome(int errorNumber);

// "done", "refused" or "unknown", for logs and test names.
QString changeOutcomeName(ChangeOutcome outcome);

} // namespace plat::net
