#include "FtpTestClient.h"

#include <QElapsedTimer>
#include <QRegularExpression>

bool FtpTestClient::connectTo(quint16 port, const QString &host, int greetingTimeoutMs) {
  m_control.connectToHost(host, port);
  if (!m_control.waitForConnected(10000))
    return false;
  m_greeting = readReply(greetingTimeoutMs);
  return true;
}

QString FtpTestClient::readLine(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!m_control.canReadLine()) {
    const int left = timeoutMs - int(timer.elapsed());
    if (left <= 0 || !m_control.waitForReadyRead(left))
      return m_control.canReadLine() ? QString::fromUtf8(m_control.readLine()).trimmed()
                                     : QString();
  }
  return QString::fromUtf8(m_control.readLine()).trimmed();
}

QString FtpTestClient::readReply(int timeoutMs) {
  QString line = readLine(timeoutMs);
  if (line.size() >= 4 && line.at(3) == QLatin1Char('-')) {
    const QString end = line.left(3) + QLatin1Char(' ');
    while (!line.startsWith(end)) {
      line = readLine(timeoutMs);
      if (line.isEmpty())
        break;
    }
  }
  return line;
}

void FtpTestClient::sendLine(const QString &line) {
  m_control.write(line.toUtf8() + "\r\n");
  m_control.flush();
}

QString FtpTestClient::command(const QString &line, int timeoutMs) {
  sendLine(line);
  return readReply(timeoutMs);
}

bool FtpTestClient::login(const QString &user, const QString &password) {
  if (!command(QStringLiteral("USER ") + user).startsWith(QLatin1String("331")))
    return false;
  return command(QStringLiteral("PASS ") + password).startsWith(QLatin1String("230"));
}

bool FtpTestClient::openPassive(QTcpSocket &data) {
  const QString reply = command(QStringLiteral("PASV"));
  static const QRegularExpression re(QStringLiteral(R"(\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\))"));
  const auto m = re.match(reply);
  if (!reply.startsWith(QLatin1String("227")) || !m.hasMatch())
    return false;
  const QString host =
      QStringLiteral("%1.%2.%3.%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
  const quint16 port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
  data.connectToHost(host, port);
  return data.waitForConnected(10000);
}

FtpTestClient::Transfer FtpTestClient::download(const QString &commandLine) {
  Transfer t;
  QTcpSocket data;
  if (!openPassive(data)) {
    t.preliminary = QStringLiteral("(no passive connection)");
    return t;
  }
  t.preliminary = command(commandLine);
  if (!t.preliminary.startsWith(QLatin1String("150")))
    return t;
  while (data.state() == QAbstractSocket::ConnectedState || data.bytesAvailable() > 0) {
    if (data.bytesAvailable() == 0 && !data.waitForReadyRead(m_transferTimeoutMs))
      break;
    t.data += data.readAll();
  }
  t.data += data.readAll();
  t.dataClosed = data.state() != QAbstractSocket::ConnectedState;
  t.final = readReply(m_transferTimeoutMs);
  return t;
}

FtpTestClient::Transfer FtpTestClient::retrieve(const QString &name) {
  return download(QStringLiteral("RETR ") + name);
}

FtpTestClient::Transfer FtpTestClient::list(const QString &arg) {
  return download(arg.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + arg);
}

FtpTestClient::Transfer FtpTestClient::nameList(const QString &arg) {
  return download(arg.isEmpty() ? QStringLiteral("NLST") : QStringLiteral("NLST ") + arg);
}

FtpTestClient::Transfer FtpTestClient::store(const QString &name, const QByteArray &bytes) {
  Transfer t;
  QTcpSocket data;
  if (!openPassive(data)) {
    t.preliminary = QStringLiteral("(no passive connection)");
    return t;
  }
  t.preliminary = command(QStringLiteral("STOR ") + name);
  if (!t.preliminary.startsWith(QLatin1String("150")))
    return t;
  data.write(bytes);
  while (data.bytesToWrite() > 0 && data.waitForBytesWritten(m_transferTimeoutMs)) {
  }
  t.dataClosed = data.state() != QAbstractSocket::ConnectedState;
  data.disconnectFromHost();
  if (data.state() != QAbstractSocket::UnconnectedState)
    data.waitForDisconnected(m_transferTimeoutMs);
  t.final = readReply(m_transferTimeoutMs);
  return t;
}

bool FtpTestClient::waitForClose(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (m_control.state() != QAbstractSocket::UnconnectedState) {
    const int left = timeoutMs - int(timer.elapsed());
    if (left <= 0)
      return false;
    m_control.waitForReadyRead(left);
    m_control.readAll();
    if (m_control.state() == QAbstractSocket::UnconnectedState)
      break;
    if (!m_control.isValid() || m_control.error() == QAbstractSocket::RemoteHostClosedError)
      return true;
  }
  return true;
}
