#include "platform/net/TcpSend.h"

#include "platform/net/AnsiText.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ProtocolControl.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/WaitNotice.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace plat::net {

QByteArray sendableText(const QString &text, const QString &source) {
  if (text.contains(QChar(0)))
    throw plat::Error(ErrInvalidArgument,
                      QStringLiteral("The text holds a NUL character and was not sent."), source);
  for (const QChar c : text) {
    if (ansiByte(c) < 0)
      throw plat::Error(
          ErrInvalidArgument,
          QStringLiteral("The character U+%1 has no byte in the Windows-1252 "
                         "code page; the text was not sent.")
              .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))),
          source);
  }
  return *toAnsi(text);
}

void writeAndWait(QTcpSocket *socket, const QByteArray &bytes, int timeoutSeconds,
                  const QString &source) {
  auto fail = [&source](int number, const QString &text) {
    throw plat::Error(number, text, source);
  };
  if (!socket || socket->state() != QAbstractSocket::ConnectedState)
    fail(ErrNotConnected, QStringLiteral("Not connected."));
  if (socket->write(bytes) != bytes.size()) {
    const int number = socketErrorNumber(socket->error());
    fail(number, socketErrorText(number, socket->errorString()));
  }
  socket->flush();
  QPointer<QTcpSocket> guard(socket);
  // A peer that takes a byte now and then cannot stretch the send: it keeps a pace, counted
  // from what it acknowledged (what entered the local socket may still be on its way).
  TransferPace pace(timeoutSeconds, source);
  while (guard && guard->bytesToWrite() > 0) {
    if (guard->state() != QAbstractSocket::ConnectedState) {
      const int number = socketErrorNumber(guard->error());
      fail(number, socketErrorText(number, guard->errorString()));
    }
    try {
      pace.check(std::max<qint64>(bytes.size() - untakenBytes(guard), 0));
    } catch (const plat::Error &) {
      fail(ErrTimedOut, QStringLiteral("Connection timed out."));
    }
    QDeadlineTimer &deadline = pace.deadline();
    // Announced to the window layer with its bound: the socket's window (or the window it is
    // named to belong to) must guard it.
    const plat::WaitNotice notice(guard, "TCP send", plat::WaitNotice::boundOf(deadline));
    QEventLoop loop;
    QTimer timer;
    QObject::connect(guard, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
    QObject::connect(guard, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(guard, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!deadline.isForever()) {
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
      timer.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
    }
    loop.exec();
  }
  if (!guard)
    fail(ErrInterrupted, QStringLiteral("The connection was released while sending."));
}

} // namespace plat::net
