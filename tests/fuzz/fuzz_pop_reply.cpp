// The POP control reading its server's replies: the input is the whole stream from the server;
// the control connects and logs in, sends the player's commands and says goodbye.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/mail/PopControl.h"
#include "platform/runtime/Error.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::mail::PopControl;
  static fuzz::ScriptedServer server;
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
  for (const QString &line : {QStringLiteral("STAT"), QStringLiteral("XMSGSTATE V12.ZRK SAVE")}) {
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
