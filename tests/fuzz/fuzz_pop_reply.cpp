// The POP control reading its server's replies: the input is the whole stream from the server,
// handed out a reply per command; the control connects and logs in, sends the player's commands
// and one whose reply is a listing, and says goodbye.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/mail/PopControl.h"
#include "platform/runtime/Error.h"

#include <QList>

namespace {

// The commands whose "+OK" opens a listing ended by a line ".".
bool listsLines(const QByteArray &command) {
  QList<QByteArray> words = command.split(' ');
  words.removeAll(QByteArray());
  const QByteArray verb = words.value(0).toUpper();
  return verb == "RETR" || verb == "TOP" || verb == "CAPA" ||
         ((verb == "LIST" || verb == "UIDL") && words.size() == 1);
}

// A reply is one line, and for a command that lists, after a "+" line the lines up to ".".
fuzz::Dialogue popDialogue() {
  return [](const QByteArray &command, const QByteArray &rest) {
    qsizetype end = fuzz::lineEnd(rest, 0);
    if (!rest.startsWith('+') || !listsLines(command))
      return end;
    while (end < rest.size()) {
      const bool last = fuzz::lineAt(rest, end) == ".";
      end = fuzz::lineEnd(rest, end);
      if (last)
        break;
    }
    return end;
  };
}

} // namespace

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::mail::PopControl;
  static fuzz::ScriptedServer server(popDialogue);
  server.setScript(fuzz::bytes(data, size));
  PopControl pop;
  pop.setMailServer(QStringLiteral("127.0.0.1"));
  pop.setMailPort(server.port());
  pop.setTimeout(5);
  pop.setUser(QStringLiteral("101"));
  pop.setPassword(QStringLiteral("1234"));
  try {
    pop.setAction(PopControl::ActConnect);
  } catch (const plat::Error &) {
    return 0;
  }
  for (const QString &line :
       {QStringLiteral("STAT"), QStringLiteral("XMSGSTATE V12.ZRK SAVE"), QStringLiteral("LIST")}) {
    try {
      pop.setCommand(line);
      (void)pop.LastReply();
    } catch (const plat::Error &) {
    }
  }
  try {
    pop.setAction(PopControl::ActDisconnect);
  } catch (const plat::Error &) {
  }
  return 0;
}
