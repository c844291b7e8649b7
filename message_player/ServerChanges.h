#pragma once

// The player's commands that change what the server holds, in one place. Each names its window,
// the mail service it goes to and the line that carries the change, and how its outcome is
// settled. Every other line the player sends changes nothing (the log-ons, the envelope of a
// message before its end, the look-ups, the goodbyes); the fault-matrix test walks this list, and
// checks that no line the player sends changes the server outside it.

#include <QString>

#include <vector>

namespace zrk {

enum class ServerChange {
  Send,        // the main window's Send: the message's final "." on the SMTP service
  MarkSaved,   // VM Save: "XMSGSTATE V<id>.ZRK SAVE" on the POP service
  MarkDeleted, // VM Delete: "XMSGSTATE V<id>.ZRK DELETE" on the POP service
  Register,    // the configuration's OK: "XSET REG" on the SMTP service
};

struct ServerChangeEntry {
  ServerChange change;
  const char *name;
  const char *window;  // the object name of the window whose command it is
  const char *service; // "smtp" or "pop"
  const char *line;    // how the line that carries the change starts
  // What settles the outcome: the change's own answer; the goodbye after it never changes it
  // (a 421, "-ERR" or a close in answer to QUIT ends the session), but a line out of step found
  // then leaves it unknown. No answer of its own (lost, late, the connection dropped after it
  // left) is unknown: reported as a change that may have been made, never as refused, and a
  // second try neither duplicates it (Send asks first; a marking or a registration made twice is
  // the same) nor is refused for it.
  const char *settledBy;
};

// Every entry, one per ServerChange value.
const std::vector<ServerChangeEntry> &ServerChanges();
const ServerChangeEntry &ServerChangeOf(ServerChange change);

// The session's record of changes whose outcome is unknown: one for the program, whichever window
// made them, never a window's member. None of the player's peers can be read back (SMTP tells no
// delivery, POP no marking, XSET no registration), so an entry stays until a later try of the
// same change on the same target gets an answer of its own, which settles it; every window that
// would make the change again consults the record first (Send asks before a second copy).
struct UnknownChange {
  ServerChange change;
  QString target; // what it changed: "V<id>.ZRK", the mailbox registered, the message composed
  QString sent;   // the line or the values it sent
};
// Keeps (or replaces) the entry of the change's target. Markings of one message share a target.
void KeepUnknown(ServerChange change, const QString &target, const QString &sent);
// The change's own answer came: the server holds what it says of the target.
void SettleChange(ServerChange change, const QString &target);
// The entry of the target, or nullptr.
const UnknownChange *UnknownChangeOf(ServerChange change, const QString &target);
const std::vector<UnknownChange> &UnknownChanges();
// A new session (the tests' programs run many).
void ForgetUnknownChanges();

} // namespace zrk
