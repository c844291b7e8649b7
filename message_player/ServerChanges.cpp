/*
 * Holds the table of commands that change the server, and the one program-wide record of changes
 * whose outcome is unknown. KeepUnknown settles first and then appends, so each target keeps at
 * most one entry per carrying line. Lookups walk the record in order, and ServerChangeOf throws
 * for a value missing from the table.
 */
#include "message_player/ServerChanges.h"

#include <stdexcept>

namespace zrk {

const std::vector<ServerChangeEntry> &ServerChanges() {
  // Built once, on the first call.
  static const std::vector<ServerChangeEntry> entries = {
      {ServerChange::Send, "Send", "frmMain", "smtp", ".",
       "the answer to the final \".\", once the server has taken the whole message"},
      {ServerChange::MarkSaved, "VM Save", "frmMain", "pop", "XMSGSTATE",
       "the marking's answer, then QUIT's (the server may apply the session's changes there)"},
      {ServerChange::MarkDeleted, "VM Delete", "frmMain", "pop", "XMSGSTATE",
       "the marking's answer, then QUIT's (the server may apply the session's changes there)"},
      {ServerChange::Register, "Configuration OK", "frmConfig", "smtp", "XSET",
       "the registration's answer"},
  };
  return entries;
}

namespace {

// A function-local static, so every window shares it and it starts empty.
std::vector<UnknownChange> &record() {
  static std::vector<UnknownChange> entries;
  return entries;
}

// Changes carried by the same line (VM Save and VM Delete) set one thing of their target.
bool sameTarget(const UnknownChange &entry, ServerChange change, const QString &target) {
  // The lines are compared as text, so MarkSaved and MarkDeleted, both "XMSGSTATE", match on
  // "V1234.ZRK", while Send and Register never match each other.
  return entry.target == target &&
         qstrcmp(ServerChangeOf(entry.change).line, ServerChangeOf(change).line) == 0;
}

} // namespace

void KeepUnknown(ServerChange change, const QString &target, const QString &sent) {
  // Settling first drops an earlier entry, such as a MarkSaved of the same message that this
  // MarkDeleted replaces.
  SettleChange(change, target);
  record().push_back({change, target, sent});
}

void SettleChange(ServerChange change, const QString &target) {
  std::erase_if(record(),
                [&](const UnknownChange &entry) { return sameTarget(entry, change, target); });
}

const UnknownChange *UnknownChangeOf(ServerChange change, const QString &target) {
  // The pointer is into the vector: any later KeepUnknown, SettleChange or ForgetUnknownChanges
  // may leave it dangling.
  for (const UnknownChange &entry : record())
    if (sameTarget(entry, change, target))
      return &entry;
  return nullptr;
}

const std::vector<UnknownChange> &UnknownChanges() {
  return record();
}

void ForgetUnknownChanges() {
  record().clear();
}

const ServerChangeEntry &ServerChangeOf(ServerChange change) {
  for (const ServerChangeEntry &entry : ServerChanges())
    if (entry.change == change)
      return entry;
  throw std::out_of_range("no such server change");
}

} // namespace zrk
