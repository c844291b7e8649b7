#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace sim {

// Misbehaviour of the call-control peers, switched on while the simulator runs.
//   Refuse:  the switchboard stops listening (connections are refused); the audio module
//            answers every instruction with msgACInstructionError (2050).
//   Garbage: every switchboard answer, and the audio module's incoming call, is replaced by
//            bytes that are no HOX message.
//   Drop:    the switchboard closes a connection on its first message without answering; the
//            audio module closes the call connection on the client's first instruction.
//   Silent:  connections are accepted (switchboard) or made (audio module) and nothing is sent.
//   Flood:   the switchboard answers a registration (4000 or 4010) with 3040, as if another
//            workstation held the extension, and then sends status updates back to back, unasked,
//            until HoxFlood's limit has gone out or the client closes (switchboard only).
// The audio module also floods the client's listener with connections on demand
// (HoxControl::floodListener): idle ones from the switchboard's address, or ones from another
// address that the client must refuse.
enum class HoxFault { None, Refuse, Garbage, Drop, Silent, Flood };

// What a flood sent, counted at the peer: the switchboard's bytes of unasked status updates,
// or the audio module's connections at the listener.
struct HoxFlood {
  qint64 limit = 0;          // bytes (switchboard) or connections (listener) to send
  qint64 sent = 0;           // bytes handed to the system, or connections made
  qint64 failed = 0;         // connections that could not be made (listener flood)
  qint64 closedByClient = 0; // connections the client closed (listener flood)
  bool finished = false;     // the whole limit went out, or every connection was tried
  bool cut = false;          // the client closed the switchboard's connection first
  qint64 open() const { return sent - closedByClient; }
};

// An extension registered on the switchboard's lasting connection.
struct HoxRegistration {
  QString extension;
  QString mailbox;
  QString clientAddress; // the peer of the registration connection
  int connectionId = 0;  // the switchboard's connection
  int modeCode = 0;      // the last mode code of 4000, 4010 or 4040
};

// One call the audio module presents (a script entry).
struct HoxCall {
  QString extension;   // whose registered client gets the call
  QStringList details; // detail lines of msgACIncomingCall ("Caller ID=5551234", ...)
  QString callerId = QStringLiteral("5551234");           // answer to 4580 (2020)
  QString namePath = QStringLiteral("Names\\Call17.vox"); // answer to 4570 (2010)
  QHash<int, int> answers;   // instruction id -> answer id (2060 by default, 2050 or 2030;
                             // 0: no answer, the call is never ended)
  int delayMs = 0;           // wait after the extension is registered before connecting
  int speakMs = 0;           // wait after connecting before the incoming call is sent
  int hangupMs = -1;         // caller hangs up this long after the incoming call, if unanswered
  bool hangupCloses = false; // hang up by closing the connection instead of sending 2030
  int repeatMs = 0;          // above 0: the same call again this long after each one connects
};

// What became of a placed call.
struct HoxCallState {
  enum class Phase { Waiting, Connecting, Connected, Refused, Ended };
  int number = 0;
  QString extension;
  Phase phase = Phase::Waiting;
  QStringList received;   // messages from the client, in order
  QStringList sent;       // messages to the client, in order
  bool processed = false; // an instruction was answered with 2060
  bool hungUp = false;
  QString endReason; // "client closed", "caller hung up", "dropped", the refusal, ...
};

} // namespace sim
