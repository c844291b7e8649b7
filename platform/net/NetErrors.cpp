#include "platform/net/NetErrors.h"

namespace plat::net {

int socketErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
  case QAbstractSocket::ConnectionRefusedError:
    return ErrConnectionRefused;
  case QAbstractSocket::HostNotFoundError:
    return ErrHostNotFound;
  case QAbstractSocket::SocketTimeoutError:
    return ErrTimedOut;
  case QAbstractSocket::RemoteHostClosedError:
    return ErrConnectionReset;
  case QAbstractSocket::NetworkError:
    return ErrNetworkUnreachable;
  case QAbstractSocket::AddressInUseError:
    return ErrAddressInUse;
  default:
    return ErrSocket;
  }
}

QString socketErrorText(int number, const QString &detail) {
  switch (number) {
  case ErrConnectionRefused:
    return QStringLiteral("Connection refused.");
  case ErrHostNotFound:
    return QStringLiteral("Host not found.");
  case ErrTimedOut:
    return QStringLiteral("Connection timed out.");
  case ErrConnectionReset:
    return QStringLiteral("The server closed the connection.");
  case ErrNetworkUnreachable:
    return QStringLiteral("Network is unreachable.");
  case ErrAddressInUse:
    return QStringLiteral("Address already in use.");
  default:
    return detail;
  }
}

} // namespace plat::net
