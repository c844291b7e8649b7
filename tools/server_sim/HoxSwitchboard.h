#pragma once

#include "tools/server_sim/HoxSimTypes.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <optional>

namespace plat::net {
class IpDaemon;
}

namespace sim {

class SimTranscript;

// The switchboard's TCP side, at the discovery port: the login check (4030 -> 3060, 3010 or
// 3020) and the lasting registration connection (4000/4010 -> 3000, 3040 to a second client,
// 3050 to the holder an override takes the extension from; 4020 -> 3000; 4040 stores the mode).
// Extensions and passwords are checked against the server database's MBXEXT; a mailbox listed
// in SimHoxDenied (seeded with 103) gets 3020. Message counts default to the mailbox's message
// files on the data service (new) and 0 saved, and can be set; a change is pushed to the holder.
class HoxSwitchboard : public QObject {
  Q_OBJECT
public:
  HoxSwitchboard(SimTranscript *transcript, const QString &databasePath, const QString &filesRoot,
                 QObject *parent = nullptr);
  ~HoxSwitchboard() override;

  bool listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 port() const;
  void close();

  std::optional<HoxRegistration> registration(const QString &extension) const;
  QStringList registeredExtensions() const;
  void setAuthorized(const QString &mailbox, bool authorized);
  void setMessageCounts(const QString &mailbox, int newCount, int savedCount);
  void setFault(HoxFault fault);
  // Closes every connection at once, as a network failure would.
  void dropConnections();
  // The bytes a Flood sends after its 3040 (32 MiB unless set), and what the last one sent.
  void setFloodLimit(qint64 bytes) { m_floodLimit = bytes; }
  HoxFlood flood() const { return m_flood; }

  static const QString &service();

signals:
  void registered(const QString &extension);

private:
  enum Check { Authorized = 3060, InvalidPassword = 3010, UnAuthorized = 3020 };
  Check check(const QString &extension, const QString &password, QString *mailbox);
  QPair<int, int> counts(const QString &mailbox) const;
  void onDataIn(int id, const QString &text);
  void onDisconnected(int id);
  void reply(int id, const QString &message);
  void sendStatus(int id, const QString &mailbox);
  void floodNext(int id);
  bool prepareAccessTable(QString *error);

  SimTranscript *m_transcript;
  QString m_databasePath;
  QString m_filesRoot;
  plat::net::IpDaemon *m_daemon;
  QHostAddress m_address;
  quint16 m_port = 0;
  HoxFault m_fault = HoxFault::None;
  QHash<QString, HoxRegistration> m_registrations; // by extension
  QHash<QString, QPair<int, int>> m_counts;        // by mailbox
  qint64 m_floodLimit = qint64(32) << 20;
  HoxFlood m_flood;
  int m_floodConnection = 0;
  QSet<int> m_open; // connections that stand
};

} // namespace sim
