#pragma once

#include "platform/net/NetErrors.h"

namespace plat::mail {

// The mail controls raise the numbers of the network layer (NetErrors.h: 25062 connection
// refused, 26002 host not found, 20302 interrupted, ...) and one of their own.
using namespace plat::net;

enum MailErrorNumber : int {
  ErrPopRefused = 20172,      // a POP server answered with a line not beginning with "+"
  ErrDeliveryUnknown = 20173, // the whole message was sent but its answer never came: the server
                              // may have taken it
};

} // namespace plat::mail
