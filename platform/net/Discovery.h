#pragma once

#include <QByteArray>
#include <QString>

namespace plat::net {

// The datagram that asks the switchboard where it is: 24 ASCII bytes, no line end.
QByteArray discoveryRequest();

// Where the discovery datagram goes: the environment variable SUITE_DISCOVERY_ADDRESS when set,
// else the setting DiscoveryAddress (application "Selvane", section "Network"), else
// "255.255.255.255", the limited broadcast. Under SUITE_TEST_MODE=1 the default is 127.0.0.1,
// so no test ever broadcasts on a real network.
QString discoveryBroadcastAddress();

} // namespace plat::net
