#pragma once

// The switchboard link's states and what each event does in each of them, in one table, so a
// loss is handled the same way whatever the link was doing and the "Extension In Use" question
// is never asked twice. clsIPPort feeds it the link's events and carries out the actions.

namespace hox {

enum class LinkState {
  Idle,        // never connected yet
  Connecting,  // an attempt runs
  Registering, // connected; 4000 or 4010 sent, the switchboard's answer awaited
  Asking,      // "Extension In Use" is open, the link stands
  AskingLost,  // "Extension In Use" is open, the link is gone (reported, retried after the answer)
  Registered,  // the switchboard sent its status
  Lost,        // gone; the reconnect timer retries
  ShutDown,    // the user ended the link (No to "Extension In Use", the program's end)
  Usurped,     // another workstation took the extension over
};

enum class LinkEvent {
  Timer,        // the reconnect timer (or the first registration)
  Connected,    // the attempt stood
  Loss,         // found broken here: a failed attempt or send, an unreadable message, a flood
  Drop,         // the switchboard closed the connection
  Refusal,      // the switchboard refused the credentials
  StatusUpdate, // the message counts came
  InUse,        // the extension is registered at another workstation
  Yes,          // "Extension In Use" answered Yes
  No,           // "Extension In Use" answered No
  Usurp,        // another workstation took the extension over
  Shutdown,     // the user ends the link
};

// What a step does, in this order.
enum LinkAction : unsigned {
  LinkRelease = 1u << 0,        // the connection goes (no further event comes from it)
  LinkConnect = 1u << 1,        // a new attempt, awaited
  LinkShowConnected = 1u << 2,  // "Status: Connected"
  LinkRegister = 1u << 3,       // sends 4000
  LinkAsk = 1u << 4,            // holds reception and asks "Extension In Use"
  LinkResume = 1u << 5,         // reception goes on
  LinkOverride = 1u << 6,       // sends 4010
  LinkShowRegistered = 1u << 7, // "Status: Registered" and the counts
  LinkReportLost = 1u << 8,     // the "Disconnected" line and "Status: Disconnected"
  LinkRetry = 1u << 9,          // the reconnect timer armed (kept when it runs), status -3 told
  LinkReportEnded = 1u << 10,   // "Switchboard Connection Terminated", retry stopped, end told
};

struct LinkStep {
  LinkState next;
  unsigned actions;
};

// The one place that decides each event in each state.
LinkStep LinkTransition(LinkState state, LinkEvent event);

// The PortStatus a state reads as: 0 idle, 1 connected, 2 registered, -1 shut down by the user,
// -2 usurped, -3 network error.
int LinkPortStatus(LinkState state);

const char *LinkStateName(LinkState state);
const char *LinkEventName(LinkEvent event);

} // namespace hox
