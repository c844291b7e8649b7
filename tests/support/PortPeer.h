#pragma once
// A peer program the test starts as a Python script that binds port 0 itself and prints the port
// it got as its first line, then serves until its input closes. A port chosen by the test and
// handed over later could be taken in between by anything else on the machine; a port the peer
// bound itself is its own from the start. Header-only.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace suite::test {

// python3, the system's own first: Debian's Python packages (python3-aiosmtpd) belong to it.
inline QString systemPython() {
  QString python =
      QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  if (python.isEmpty())
    python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  return python;
}

// Starts `script` (Python source) with `arguments` in `peer` and returns the port of its first
// line; 0 when python3 is missing or the script ended, or said nothing for a minute, before it.
// Its standard error stays readable for the failure's message.
inline quint16 startPortPeer(QProcess &peer, const char *script,
                             const QStringList &arguments = {}) {
  const QString python = systemPython();
  if (python.isEmpty())
    return 0;
  peer.setProgram(python);
  peer.setArguments(QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
  peer.start();
  if (!peer.waitForStarted())
    return 0;
  while (!peer.canReadLine() && peer.waitForReadyRead(60000)) {
  }
  bool ok = false;
  const uint port = peer.readLine().trimmed().toUInt(&ok);
  return ok && port > 0 && port < 65536 ? quint16(port) : 0;
}

// Ends a peer started by startPortPeer: its input closes (the script ends on that), or it is
// killed when it has not ended within a few seconds.
inline void stopPortPeer(QProcess &peer) {
  if (peer.state() == QProcess::NotRunning)
    return;
  peer.closeWriteChannel();
  if (!peer.waitForFinished(5000)) {
    peer.kill();
    peer.waitForFinished();
  }
}

} // namespace suite::test
