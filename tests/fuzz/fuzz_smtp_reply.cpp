// The SMTP control reading its server's replies: the input is the whole stream from the server;
// the control connects, sends one message and says goodbye.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/mail/SmtpControl.h"
#include "platform/runtime/Error.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::mail::SmtpControl;
  static fuzz::ScriptedServer server;
  server.setScript(fuzz::bytes(data, size));
  SmtpControl smtp;
  smtp.setMailServer(QStringLiteral("127.0.0.1"));
  smtp.setMailPort(server.port());
  smtp.setTimeout(5);
  smtp.setSendTo(QStringLiteral("john@example.com, ada@example.com"));
  smtp.setFrom(QStringLiteral("101@example.com"));
  smtp.setSubject(QStringLiteral("Voice message"));
  smtp.setMessageText(QStringLiteral("Hello.\r\n.\r\nA line with a dot."));
  for (int action : {int(SmtpControl::ActSend), int(SmtpControl::ActDisconnect)}) {
    try {
      smtp.setAction(action);
    } catch (const plat::Error &) {
    }
  }
  return 0;
}
