#pragma once

#include <QByteArray>
#include <QString>

namespace plat::net {

// The datagram that asks the switchboard where it is: 24 ASCII bytes, no line end.
QByteArray discoveryRequest();

// Where the discovery datagram goes: "255.255.255.255", the limited broadcast. Under
// SUITE_TEST_MODE=1 it goes to the environment variable SUITE_DISCOVERY_ADDRESS when set and to
// 127.0.0.1 otherwise, so no test ever broadcasts on a real network.
QString discoveryBroadcastAddress();

} // namespace plat::net
