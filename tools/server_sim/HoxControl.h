#pragma once

#include "tools/server_sim/HoxSimTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

class HoxPeers;

// Drives the simulator's switchboard and audio module from a test (or main) thread: each call
// runs on the simulator's thread and waits for it. Get one from ServerSim::hox() while the
// simulator runs; an invalid one (simulator stopped) does nothing and answers empty values.
//
//   sim::HoxControl hox = server.hox();
//   hox.switchboardPort();                  // == server.udpPort(): discovery and TCP
//   hox.registration("101")->clientAddress; // after the client's 4000 got its 3000
//   hox.setMessageCounts("101", 3, 7);      // pushes 3000 to a registered holder
//   hox.setAuthorized("102", false);        // 3020 for mailbox 102 from now on
//   sim::HoxCall call; call.extension = "101"; call.details = {"Caller ID=6135551234"};
//   int n = hox.placeCall(call);            // presented once 101 is registered
//   hox.call(n).received;                   // what the client sent on that call
//   hox.loadScript("call 101\nhangup 2000", &error);
//   hox.setAudioFault(sim::HoxFault::Drop);
//   hox.setSwitchboardFault(sim::HoxFault::Flood); // 3040, then status updates unasked
//   hox.switchboardFlood().cut;             // the client closed before the flood was out
//   hox.floodListener("101", 500, "127.0.0.2"); // connections that send nothing
//   hox.listenerFlood().closedByClient;
class HoxControl {
public:
  explicit HoxControl(HoxPeers *peers = nullptr) : m_peers(peers) {}
  bool isValid() const { return m_peers != nullptr; }

  quint16 switchboardPort() const;
  std::optional<HoxRegistration> registration(const QString &extension) const;
  QStringList registeredExtensions() const;
  void setAuthorized(const QString &mailbox, bool authorized) const;
  void setMessageCounts(const QString &mailbox, int newCount, int savedCount) const;
  void setSwitchboardFault(HoxFault fault) const;
  // Closes every switchboard connection at once, as a network failure would.
  void dropSwitchboardConnections() const;
  void setAudioFault(HoxFault fault) const;
  // Where the audio module connects: 0 (the default) is the switchboard port plus one.
  void setAudioPort(quint16 port) const;
  // The bytes the switchboard's Flood sends (32 MiB by default), and what the last one sent.
  void setFloodLimit(qint64 bytes) const;
  HoxFlood switchboardFlood() const;
  // count connections that send nothing at the listener of extension's client, from
  // fromAddress (empty: any); false when the extension is not registered.
  bool floodListener(const QString &extension, int count, const QString &fromAddress = {}) const;
  HoxFlood listenerFlood() const;

  int placeCall(const HoxCall &call) const;
  // Places every call of a script (HoxCallScript); their numbers, or none with error set.
  QList<int> loadScript(const QString &text, QString *error) const;
  HoxCallState call(int number) const;
  QList<HoxCallState> calls() const;
  void hangUp(int number) const;
  void send(int number, const QString &message) const;

private:
  template <typename F> void run(F &&f) const;
  HoxPeers *m_peers;
};

} // namespace sim
