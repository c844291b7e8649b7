#pragma once

// Every command of HoxConfig that changes the server, in one inventory: each command site names
// its entry, and the fault-matrix test walks them all. A change ends done, refused or unknown
// (plat::net::ChangeOutcome); whatever its own answer said, what the window reports is what the
// server is read back to hold: the prompt folder's listing on a connection of its own, the
// file's size and bytes against what was sent.

#include "platform/net/ChangeOutcome.h"
#include "platform/runtime/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace hoxcfg {

enum class ServerChange {
  PromptUpload,        // the recorder's Save: a new or changed prompt goes up (STOR)
  PromptRestore,       // the recorder's failed change: the original prompt goes back up (STOR)
  PromptDelete,        // the Prompts tab's Delete Prompt (DELE)
  MissingPromptDelete, // the start's offer to delete the prompts it could not fetch (DELE)
};

struct ServerChangeEntry {
  ServerChange change;
  const char *name;   // "prompt upload"
  const char *window; // the window whose command makes it
  const char *line;   // the command line that carries it
  bool leavesFile;    // done: the server holds the file as sent (else: it lacks the file)
};

// The inventory, in the order above.
const std::vector<ServerChangeEntry> &ServerChanges();
const ServerChangeEntry &ServerChangeOf(ServerChange change);

// What the server is read back to hold of a prompt file.
enum class PromptHeld { Absent, AsSent, Other };

// Reads back serverName ("<name>.vox") in the user's prompt folder on a data-service
// connection of its own: absent, holding the bytes of sentFile, or holding something else (any
// file when sentFile is empty). Raises plat::Error when the server cannot be read (our own
// copy of what was sent included: what cannot be compared is never "not held").
PromptHeld ReadBackPrompt(QWidget *window, const QString &serverName, const QString &sentFile);

// The session's one record of prompt changes whose outcome is unknown (HoxConfig runs one
// session per start): every window and command that sends a prompt again or lets a row name it
// consults it. An entry is made when a change's own answer did not come and the server could not
// be read after it; it is cleared only when the server is read and settles it (the change's next
// try, SettlePrompts), never by leaving a window.
struct UnknownChange {
  ServerChange change;
  QString serverName; // "<name>.vox", as sent
  QByteArray sent;    // the bytes an upload sent; empty for a delete
};
const std::vector<UnknownChange> &UnknownChanges();
// The entry of the file (names compare without regard to case), or nullptr.
const UnknownChange *UnknownChangeOf(const QString &serverName);
// The same for a prompt as the lists name it ("<name>.wav").
const UnknownChange *UnknownChangeOfWave(const QString &wave);
// A new session (the tests run many in one process).
void ForgetUnknownChanges();

// How reading the server settled a file's unknown entry.
enum class Settled {
  Held,   // the server holds a file of that name (as sent or not): it is there
  Absent, // the server holds none: its local copies went too
  Unread, // the server could not be read: the entry stays
};
// Reads the prompt folder once for the files of serverNames that have an entry and settles each
// (a file without one is not read: Held when its local copy is there). Absent removes the local
// copies (the lists offer only what the server holds). By file, as given. readAll: every file of
// serverNames is read in that one listing, so that one another program deleted on the server
// meanwhile is Absent too; when the server cannot be read, a file without an entry is taken as
// its local copy shows it (nothing gave cause to doubt it), and only the entries stay Unread.
std::map<QString, Settled> SettlePrompts(QWidget *window, const QStringList &serverNames,
                                         bool readAll = false);

// True once a close of window (its top-level window) was held while the server was read for it:
// it has waited for a read-back (a change's, or a read it cut short), and a close waits for one at
// most, so the window's unload reads the server no more.
bool ServerReadDuringClose(const QWidget *window);

// One change, from a logged-on link: send makes it; then the server is read back and the outcome
// is what it holds: Done when it holds what the change asked for, Refused when it does not
// (failure then holds the reason: the command's own failure, or one saying the server did not
// take it), Unknown when it cannot be read, or when the change may still complete after the read
// (plat::net::mayCompleteLater: an upload given up after its whole file left) and the server does
// not hold it yet: then nothing is put back over it. A failure raised before anything was sent
// (nothing reached the server) is Refused without a read-back. checkFirst (a retry after an
// unknown outcome: the file has an entry in the session's record) reads the server first and
// sends only when it lacks the change. Unknown keeps the change in the record; an outcome read
// from the server clears the file's entry.
plat::net::ChangeOutcome RunServerChange(QWidget *window, ServerChange change,
                                         const QString &serverName, const QString &sentFile,
                                         const std::function<void()> &send, plat::Error *failure);

} // namespace hoxcfg
