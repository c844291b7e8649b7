// The SMTP control reading its server's replies: the input is the whole stream from the server,
// handed out a reply per command; the control connects, sends one message and says goodbye.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/mail/SmtpControl.h"
#include "platform/runtime/Error.h"

#include <cctype>

namespace {

// "250-" goes on to the next line; the control raises at a line that is no reply at all.
bool continues(const QByteArray &line) {
  return line.size() >= 4 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
         std::isdigit(uchar(line[2])) && line[3] == '-';
}

// A reply runs to its first line that does not go on. Once DATA is answered with 354 the
// client's lines are the message, answered as a whole at its closing ".".
fuzz::Dialogue smtpDialogue() {
  return [inMessage = false](const QByteArray &command, const QByteArray &rest) mutable {
    if (inMessage) {
      if (command != ".")
        return fuzz::kNoReply;
      inMessage = false;
    }
    qsizetype end = 0;
    QByteArray last;
    do {
      last = fuzz::lineAt(rest, end);
      end = fuzz::lineEnd(rest, end);
    } while (end < rest.size() && continues(last));
    inMessage = command == "DATA" && last.startsWith("354");
    return end;
  };
}

} // namespace

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::mail::SmtpControl;
  static fuzz::ScriptedServer server(smtpDialogue);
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
