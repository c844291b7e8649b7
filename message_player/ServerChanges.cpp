#include "message_player/ServerChanges.h"

#include <stdexcept>

namespace zrk {

const std::vector<ServerChangeEntry> &ServerChanges() {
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

const ServerChangeEntry &ServerChangeOf(ServerChange change) {
  for (const ServerChangeEntry &entry : ServerChanges())
    if (entry.change == change)
      return entry;
  throw std::out_of_range("no such server change");
}

} // namespace zrk
