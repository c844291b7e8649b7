#include "platform/net/Discovery.h"

#include "platform/runtime/TestMode.h"

#include "platform/settings/SettingsStore.h"

#include <QtGlobal>

namespace plat::net {

QByteArray discoveryRequest() {
  return QByteArrayLiteral("Where is the Switchboard");
}

QString discoveryBroadcastAddress() {
  QString configured = qEnvironmentVariable("SUITE_DISCOVERY_ADDRESS").trimmed();
  if (!configured.isEmpty())
    return configured;
  const bool underTest = plat::isTestMode();
  configured = plat::settings::getSetting(QStringLiteral("Selvane"), QStringLiteral("Network"),
                                          QStringLiteral("DiscoveryAddress"))
                   .trimmed();
  if (!configured.isEmpty())
    return configured;
  return underTest ? QStringLiteral("127.0.0.1") : QStringLiteral("255.255.255.255");
}

} // namespace plat::net
