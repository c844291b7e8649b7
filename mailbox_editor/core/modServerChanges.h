#pragma once

// Every command by which TLX changes the server, in one list. Each entry names the window that
// sends it and the command's line as it leaves (its start), and how the server is read back
// when the command's own answer does not come. The code that sends a change names its entry
// (clsDataServer::NameChange); a change sent under no entry, or under one whose command does not
// match the line, is reported (a failure in the test programs), so a new command joins the list
// by construction. The fault-matrix tests walk this list.
//
// Entries are added, never renamed: a key is "<window>.<what>" and stays as written.

#include <QString>

#include <functional>
#include <vector>

namespace tlx {

// How an unknown outcome is checked on the server before the window reports it or sends it
// again.
enum class ReadBack {
  RowByKey,      // the row, read by its key
  FileInListing, // the file, looked for in the folder's listing
  LogOnWith,     // a log-on with the value sent (a password)
};

// What the answer to an UPDATE or an INSERT must count. A statement that names its row and
// finds none (another user removed it meanwhile) stored nothing, whatever its "200".
enum class Affects {
  ItsRows, // at least one row: none is a refusal
  Any,     // none is allowed: the rows it aligns may not be there (a mailbox with no entry)
};

struct ServerChange {
  const char *Key;     // "dlgEditName.Password"
  const char *Window;  // the window's object name, "dlgEditName"
  const char *Command; // the line's start, "DCMD SQL UPDATE MBXEXT", "STOR", "DELE"
  ReadBack Check;
  Affects Rows = Affects::ItsRows;
};

// The inventory, in the order the windows were written.
const std::vector<ServerChange> &ServerChanges();
// The entry with this key; nullptr when there is none.
const ServerChange *FindServerChange(const QString &strKey);
// The entries of one window.
std::vector<ServerChange> ServerChangesOf(const QString &strWindow);

// Where a change sent under no entry (or under the wrong one) is reported; an empty handler
// restores the default (a warning). Returns the handler it replaces.
using UnnamedChangeHandler = std::function<void(const QString &report)>;
UnnamedChangeHandler SetUnnamedChangeHandler(UnnamedChangeHandler handler);
// Checks one line about to leave under strKey (empty: no entry named) and reports a breach.
// Lines that change nothing (reads, extracts, listings, downloads) pass. A change is not let out
// once the program's end is pending (RefuseChangeAtEnd).
void CheckChangeLine(const QString &strKey, const QString &strLine);
// Raises plat::Error (ErrNotConnected: nothing left, so refused) once the program's end is
// pending: no change to the server starts then.
void RefuseChangeAtEnd();
// The reason told for what was not sent to the server because the program is ending.
QString EndingRefusal();
// Reports a breach of the changes' rule found elsewhere (a connection released with a change's
// outcome unread), where unnamed changes are reported.
void ReportChangeBreach(const QString &strReport);
// True for a line that changes the server.
bool ChangesServer(const QString &strLine);
// The one judgement of a change's answer that came: why the server did not store the change sent
// under strKey as strLine although it answered "200" (an UPDATE or an INSERT of its entry's
// ItsRows whose answer counts no row: "200 OK, 0 row(s) affected"), or an empty string when the
// answer stands for what was asked. An answer that counts nothing is taken as it comes.
QString AnswerRefusal(const QString &strKey, const QString &strLine, const QString &strReply);

} // namespace tlx
