#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A plain blocking FTP client for driving the simulator in tests; it speaks the protocol
// itself so that the simulator's tests depend on nothing else of the suite.
class FtpTestClient {
public:
  bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"),
                 int greetingTimeoutMs = 10000);
  QString greeting() const { return m_greeting; }

  // Sends one line and returns the last line of the reply ("" when none came in time).
  QString command(const QString &line, int timeoutMs = 10000);
  int code(const QString &line) { return command(line).left(3).toInt(); }
  bool login(const QString &user, const QString &password);

  struct Transfer {
    QString preliminary; // the 150 line, or the refusal
    QString final;       // the 226 line, or the error
    QByteArray data;
    bool dataClosed = false; // the server closed the data connection
  };
  // How long transfers wait for data and for their final reply.
  void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
  Transfer retrieve(const QString &name);
  Transfer store(const QString &name, const QByteArray &data);
  Transfer list(const QString &arg = {});
  Transfer nameList(const QString &arg = {});

  bool isConnected() const { return m_control.state() == QAbstractSocket::ConnectedState; }
  // Waits until the server closes the control connection.
  bool waitForClose(int timeoutMs = 10000);
  QTcpSocket &socket() { return m_control; }
  // One line as it came, without reading a multi-line reply to its end ("" when none came).
  QString readLine(int timeoutMs);
  void sendLine(const QString &line);

private:
  QString readReply(int timeoutMs);
  bool openPassive(QTcpSocket &data);
  Transfer download(const QString &commandLine);

  QTcpSocket m_control;
  QString m_greeting;
  int m_transferTimeoutMs = 10000;
};
