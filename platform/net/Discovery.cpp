#include "platform/net/Discovery.h"

#include <QtGlobal>

namespace plat::net {

QByteArray discoveryRequest() {
  return QByteArrayLiteral("Where is the Switchboard");
}

QString discoveryBroadcastAddress() {
  QString configured = qEnvironmentVariable("SUITE_DISCOVERY_ADDRESS").trimmed();
  if (!configured.isEmpty())
    return configured;
  if (qEnvironmentVariable("SUITE_TEST_MODE") == QLatin1String("1"))
    return QStringLiteral("127.0.0.1");
  return QStringLiteral("255.255.255.255");
}

} // namespace plat::net
