#pragma once

#include <QHostAddress>
#include <QObject>

namespace sim {

class HoxAudioModule;
class HoxSwitchboard;
class SimTranscript;

// The call-control peers of the simulated server, on the simulator's thread: the switchboard
// (TCP at the discovery port) and the audio module. HoxControl drives them from other threads.
class HoxPeers : public QObject {
  Q_OBJECT
public:
  HoxPeers(SimTranscript *transcript, const QString &databasePath, const QString &filesRoot,
           QObject *parent = nullptr);
  ~HoxPeers() override;

  bool start(const QHostAddress &address, quint16 switchboardPort, QString *error);
  void stop();

  HoxSwitchboard *switchboard() const { return m_switchboard; }
  HoxAudioModule *audioModule() const { return m_audio; }

  // A port free for both UDP and TCP on address, with the next one free for TCP too (the
  // client's listener), so that discovery and the switchboard share one number.
  static quint16 pickSwitchboardPort(const QHostAddress &address);

private:
  HoxSwitchboard *m_switchboard;
  HoxAudioModule *m_audio;
};

} // namespace sim
