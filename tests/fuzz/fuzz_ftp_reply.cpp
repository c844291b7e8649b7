// The FTP control reading its server's replies: the input is the whole stream of the control
// connection (greeting and every reply); the control logs on, changes folder, sends a command,
// deletes, renames, makes a folder and logs off. Actions with a data connection are left out:
// their listing lines are the listing target's.
#include "FuzzSupport.h"
#include "ScriptedServer.h"

#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using plat::net::FtpControl;
  static fuzz::ScriptedServer server;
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
