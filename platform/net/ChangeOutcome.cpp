#include "platform/net/ChangeOutcome.h"

#include "platform/net/NetErrors.h"

namespace plat::net {

ChangeOutcome changeOutcome(int errorNumber) {
  switch (errorNumber) {
  case ErrServerReply:
  case ErrBusy:
  case ErrNotConnected:
  case ErrInvalidArgument:
  case ErrLocalFile:
  case ErrUnsupported:
  case ErrConnectionRefused:
  case ErrHostNotFound:
    return ChangeOutcome::Refused;
  default:
    // Default-deny: a failure not known to leave the server untouched may have changed it.
    return ChangeOutcome::Unknown;
  }
}

ChangeOutcome changeOutcome(const plat::Error &failure) {
  return changeOutcome(failure.number());
}

QString changeOutcomeName(ChangeOutcome outcome) {
  switch (outcome) {
  case ChangeOutcome::Done:
    return QStringLiteral("done");
  case ChangeOutcome::Refused:
    return QStringLiteral("refused");
  case ChangeOutcome::Unknown:
    break;
  }
  return QStringLiteral("unknown");
}

} // namespace plat::net
