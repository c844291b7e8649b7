// The FTP control reading its server's replies: the input is the whole stream of the control
// connection (greeting and every reply), handed out a reply per command, since the control
// refuses lines that come before their command; blank lines after a reply send lines nobody
// asked for. The control logs on, changes folder, sends a command, deletes, renames, makes a
// folder and logs off. Actions with a data connection are left out: their listing lines are the
// listing target's.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"

#include <cctype>

namespace {

// "250-" opens a reply that runs to the line that starts "250 " (or is just "250").
fuzz::Dialogue ftpDialogue() {
  return [](const QByteArray &, const QByteArray &rest) {
    const QByteArray first = fuzz::lineAt(rest, 0);
    qsizetype end = fuzz::lineEnd(rest, 0);
    const bool opens = first.size() >= 4 && std::isdigit(uchar(first[0])) &&
                       std::isdigit(uchar(first[1])) && std::isdigit(uchar(first[2])) &&
                       first[3] == '-';
    if (!opens)
      return end;
    const QByteArray code = first.left(3);
    while (end < rest.size()) {
      const QByteArray line = fuzz::lineAt(rest, end);
      end = fuzz::lineEnd(rest, end);
      if (line.startsWith(code) && (line.size() == 3 || line[3] == ' '))
        break;
    }
    return end;
  };
}

} // namespace

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::net::FtpControl;
  static fuzz::ScriptedServer server(ftpDialogue);
  server.setScript(fuzz::bytes(data, size));
  FtpControl ftp;
  ftp.setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp.setRemotePort(server.port());
  ftp.setUser(QStringLiteral("101"));
  ftp.setPassword(QStringLiteral("1234"));
  ftp.setTimeout(5);
  auto attempt = [](auto &&step) {
    try {
      step();
      return true;
    } catch (const plat::Error &) {
      return false;
    }
  };
  if (!attempt([&] { ftp.setAction(FtpControl::ActLogon); }))
    return 0;
  (void)ftp.RemotePath();
  attempt([&] { ftp.setRemotePath(QStringLiteral("Prompts")); });
  attempt([&] { ftp.setCommand(QStringLiteral("NOOP")); });
  ftp.setRemoteFile(QStringLiteral("a.wav"));
  ftp.setRenameTo(QStringLiteral("b.wav"));
  attempt([&] { ftp.setAction(FtpControl::ActDeleteFile); });
  attempt([&] { ftp.setAction(FtpControl::ActRenameFile); });
  attempt([&] { ftp.setAction(FtpControl::ActMakeDirectory); });
  attempt([&] { ftp.setAction(FtpControl::ActLogoff); });
  return 0;
}
