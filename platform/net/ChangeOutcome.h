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
// (ErrServerReply; a POP server's "-ERR", plat::mail::ErrPopRefused) and the failures raised before
// anything is sent (a busy control, no connection, a value that cannot be sent, a local file that
// cannot be read) are Refused.
ChangeOutcome changeOutcome(const plat::Error &failure);
ChangeOutcome changeOutcome(int errorNumber);

// True when the failure leaves a change that the server may still complete after the failure was
// told (ErrStoreUnknown: an upload given up after its whole file had left the program). A
// read-back confirms such a change when the server holds what was sent, but cannot refute it: a
// server that does not hold it yet leaves it Unknown.
bool mayCompleteLater(int errorNumber);

// "done", "refused" or "unknown", for logs and test names.
QString changeOutcomeName(ChangeOutcome outcome);

// The command sets of the protocol controls.
enum class CommandSet { Ftp, Smtp, Pop };

// True when a command line may change what the server holds. Only the commands known to change
// nothing (the log-on, look-ups, listings, downloads, the envelope of a message before its end,
// the goodbye) are false; every other command, one not known here included, counts as a change.
// For SMTP the end of a message is the line ".".
bool commandChangesServer(CommandSet set, const QString &line);

} // namespace plat::net
