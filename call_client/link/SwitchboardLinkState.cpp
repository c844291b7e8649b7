/*
 * Decides the switchboard link's next state and the actions for each event, as pure functions with
 * no state of their own. The caller keeps the current LinkState, passes each event to
 * LinkTransition, stores the returned state and carries out the returned action bits. ShutDown and
 * Usurped are final: they answer every event with the same state and no action. LinkPortStatus and
 * the two name functions only read a state or an event, for status reports and logs.
 */
#include "call_client/link/SwitchboardLinkState.h"

namespace hox {

namespace {

bool asking(LinkState state) {
  return state == LinkState::Asking || state == LinkState::AskingLost;
}

bool ended(LinkState state) {
  return state == LinkState::ShutDown || state == LinkState::Usurped;
}

// These are the states with a live connection. AskingLost and Lost are not among them, so a Usurp
// event in those states leaves the state as it is.
bool linkStands(LinkState state) {
  return state == LinkState::Registering || state == LinkState::Asking ||
         state == LinkState::Registered;
}

} // namespace

LinkStep LinkTransition(LinkState state, LinkEvent event) {
  // Returned for every event a state does not handle: the same state and no actions.
  const LinkStep stay{state, 0};
  // Final states: after ShutDown or Usurped, no event connects or reports again.
  if (ended(state))
    return stay;
  switch (event) {
  case LinkEvent::Timer:
    // While the question is open nothing registers: the answer decides.
    if (state == LinkState::Idle || state == LinkState::Lost)
      return {LinkState::Connecting, LinkConnect};
    return stay;
  case LinkEvent::Connected:
    if (state == LinkState::Connecting)
      return {LinkState::Registering, LinkShowConnected | LinkRegister};
    return stay;
  case LinkEvent::Loss:
  case LinkEvent::Drop:
  case LinkEvent::Refusal:
    // The link is already released, so another loss event must not release, report or arm the
    // retry a second time.
    if (state == LinkState::AskingLost || state == LinkState::Lost)
      return stay;
    // Example: Asking plus Drop gives AskingLost with Release, ReportLost and Retry. The question
    // stays open while the connection goes.
    if (state == LinkState::Asking)
      return {LinkState::AskingLost, LinkRelease | LinkReportLost | LinkRetry};
    if (state == LinkState::Idle || state == LinkState::Connecting)
      // An attempt that failed: the attempt's own line tells it.
      return {LinkState::Lost, LinkRelease | LinkRetry};
    return {LinkState::Lost, LinkRelease | LinkReportLost | LinkRetry};
  case LinkEvent::StatusUpdate:
    if (state == LinkState::Registering || state == LinkState::Registered)
      return {LinkState::Registered, LinkShowRegistered};
    return stay;
  case LinkEvent::InUse:
    if (state == LinkState::Registering || state == LinkState::Registered)
      return {LinkState::Asking, LinkAsk};
    return stay;
  case LinkEvent::Yes:
    if (state == LinkState::Asking)
      return {LinkState::Registering, LinkResume | LinkOverride};
    // Yes after the link was lost only goes back to Lost with a retry. LinkOverride is left out
    // because no connection stands to carry 4010.
    if (state == LinkState::AskingLost)
      return {LinkState::Lost, LinkRetry};
    return stay;
  case LinkEvent::No:
    // No ends the program whatever became of the link meanwhile.
    if (asking(state))
      return {LinkState::ShutDown, LinkRelease | LinkReportEnded};
    return stay;
  case LinkEvent::Usurp:
    if (linkStands(state))
      return {LinkState::Usurped, LinkRelease | LinkReportEnded};
    return stay;
  case LinkEvent::Shutdown:
    // Taken from every state that is not final, Idle and Lost included.
    return {LinkState::ShutDown, LinkRelease | LinkReportEnded};
  }
  // Reached only for an event value outside the enum.
  return stay;
}

// Example: AskingLost reads as -3, the same as Lost, because its connection is gone even though
// the question is still open.
int LinkPortStatus(LinkState state) {
  switch (state) {
  case LinkState::Idle:
  case LinkState::Connecting:
    return 0;
  case LinkState::Registering:
  case LinkState::Asking:
    return 1;
  case LinkState::Registered:
    return 2;
  case LinkState::ShutDown:
    return -1;
  case LinkState::Usurped:
    return -2;
  case LinkState::AskingLost:
  case LinkState::Lost:
    return -3;
  }
  // Reached only for a state value outside the enum.
  return 0;
}

const char *LinkStateName(LinkState state) {
  switch (state) {
  case LinkState::Idle:
    return "Idle";
  case LinkState::Connecting:
    return "Connecting";
  case LinkState::Registering:
    return "Registering";
  case LinkState::Asking:
    return "Asking";
  case LinkState::AskingLost:
    return "AskingLost";
  case LinkState::Registered:
    return "Registered";
  case LinkState::Lost:
    return "Lost";
  case LinkState::ShutDown:
    return "ShutDown";
  case LinkState::Usurped:
    return "Usurped";
  }
  return "?";
}

const char *LinkEventName(LinkEvent event) {
  switch (event) {
  case LinkEvent::Timer:
    return "Timer";
  case LinkEvent::Connected:
    return "Connected";
  case LinkEvent::Loss:
    return "Loss";
  case LinkEvent::Drop:
    return "Drop";
  case LinkEvent::Refusal:
    return "Refusal";
  case LinkEvent::StatusUpdate:
    return "StatusUpdate";
  case LinkEvent::InUse:
    return "InUse";
  case LinkEvent::Yes:
    return "Yes";
  case LinkEvent::No:
    return "No";
  case LinkEvent::Usurp:
    return "Usurp";
  case LinkEvent::Shutdown:
    return "Shutdown";
  }
  return "?";
}

} // namespace hox
