#pragma once

#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace plat::net {

// Shared by the TCP client and listener: what a send refuses, and a send that returns once
// the bytes have left, pumping the event loop meanwhile (other events may run inside it).

// The bytes of a text to send: raises ErrInvalidArgument for a NUL or a character outside the
// code page (AnsiText.h), naming it.
QByteArray sendableText(const QString &text, const QString &source);

// Writes bytes and waits until they are handed to the system, within the pace of a
// TransferPace of timeoutSeconds counted from what the peer acknowledged (0: no limit). Raises
// plat::Error: the socket's error, ErrTimedOut, or ErrInterrupted when the socket was deleted by a
// handler that ran during the wait.
void writeAndWait(QTcpSocket *socket, const QByteArray &bytes, int timeoutSeconds,
                  const QString &source);

} // namespace plat::net
