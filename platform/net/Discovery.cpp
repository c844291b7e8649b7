#include "platform/net/Discovery.h"

#include "platform/runtime/TestMode.h"

#include <QtGlobal>

namespace plat::net {

QByteArray discoveryRequest() {
  return QByteArrayLiteral("Where is the Switchboard");
}

QString discoveryBroadcastAddress() {
  // Tests never broadcast on a real network: they reach loopback, or whatever a test running in
  // a network namespace of its own names.
  if (plat::isTestMode()) {
    const QString configured = qEnvironmentVariable("SUITE_DISCOVERY_ADDRESS").trimmed();
    return configured.isEmpty() ? QStringLiteral("127.0.0.1") : configured;
  }
  return QStringLiteral("255.255.255.255");
}

} // namespace plat::net
