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

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A loopback port that refuses every connection for as long as this lives: a socket bound to a
// port of its own and never listening. A port closed before use could be taken meanwhile by
// another test's listener or connection; this one stays ours. port() is 0 if the bind failed.
class RefusingPort {
public:
  RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;
  quint16 port() const { return m_port; }

private:
  int m_fd;
  quint16 m_port = 0;
};

} // namespace suite::test
