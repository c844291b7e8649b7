#include "tools/server_sim/HoxSwitchboard.h"

#include "call_client/link/HoxMessages.h"
#include "platform/net/IpDaemon.h"
#include "platform/runtime/Error.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/SimTranscript.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

namespace sim {

namespace {

using Dir = TranscriptLine::Direction;

// Bytes that are no HOX message: no id, stray separators, a NUL.
const QByteArray kGarbage = QByteArray("\x01\xFFgarbage\xB6\xB6", 12) + QByteArray(1, '\0');

} // namespace

const QString &HoxSwitchboard::service() {
  static const QString s = QStringLiteral("hox-switchboard");
  return s;
}

HoxSwitchboard::HoxSwitchboard(SimTranscript *transcript, const QString &databasePath,
                               const QString &filesRoot, QObject *parent)
    : QObject(parent), m_transcript(transcript), m_databasePath(databasePath),
      m_filesRoot(filesRoot), m_daemon(new plat::net::IpDaemon(this)) {
  connect(m_daemon, &plat::net::IpDaemon::DataIn, this, &HoxSwitchboard::onDataIn);
  connect(m_daemon, &plat::net::IpDaemon::Disconnected, this, [this](int id, int, const QString &) {
    m_open.remove(id);
    onDisconnected(id);
  });
  connect(m_daemon, &plat::net::IpDaemon::Connected, this, [this](int id, int, const QString &) {
    m_open.insert(id);
    m_transcript->add(service(), id, Dir::Received,
                      QStringLiteral("(connected from %1)").arg(m_daemon->RemoteHost(id)));
  });
}

HoxSwitchboard::~HoxSwitchboard() = default;

bool HoxSwitchboard::prepareAccessTable(QString *error) {
  ServerDatabase db;
  if (!db.open(m_databasePath, error))
    return false;
  ServerDatabase::Rowset rows;
  db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = "
                          "'SimHoxDenied'"),
           &rows);
  if (!rows.rows.isEmpty())
    return true;
  // The lobby mailbox of the demo data may not use HOX.
  const auto r = db.exec(QStringLiteral("CREATE TABLE SimHoxDenied (MAILBOX TEXT NOT NULL PRIMARY "
                                        "KEY); INSERT INTO SimHoxDenied VALUES ('103')"));
  if (!r.ok)
    *error = QStringLiteral("switchboard access table: %1").arg(r.error);
  return r.ok;
}

bool HoxSwitchboard::listen(const QHostAddress &address, quint16 port, QString *error) {
  if (!prepareAccessTable(error))
    return false;
  m_address = address;
  try {
    m_daemon->setLocalHost(address.toString());
    m_daemon->setLocalPort(port);
    m_daemon->setListening(true);
  } catch (const plat::Error &e) {
    *error = QStringLiteral("switchboard on %1:%2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(e.description());
    return false;
  }
  m_port = quint16(m_daemon->LocalPort());
  return true;
}

quint16 HoxSwitchboard::port() const {
  return m_port;
}

void HoxSwitchboard::close() {
  m_daemon->setListening(false);
}

void HoxSwitchboard::setFault(HoxFault fault) {
  m_fault = fault;
  try {
    if (fault == HoxFault::Refuse) {
      m_daemon->setListening(false);
    } else if (!m_daemon->Listening() && m_port != 0) {
      m_daemon->setLocalPort(m_port);
      m_daemon->setListening(true);
    }
  } catch (const plat::Error &e) {
    qWarning("switchboard: %s", qPrintable(e.description()));
  }
}

void HoxSwitchboard::dropConnections() {
  const QSet<int> open = m_open;
  for (const int id : open) {
    m_transcript->add(service(), id, Dir::Sent, QStringLiteral("(connection dropped)"));
    try {
      m_daemon->Disconnect(id);
    } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): gone already
    }
  }
}

std::optional<HoxRegistration> HoxSwitchboard::registration(const QString &extension) const {
  const auto it = m_registrations.constFind(extension);
  if (it == m_registrations.cend())
    return std::nullopt;
  return *it;
}

QStringList HoxSwitchboard::registeredExtensions() const {
  QStringList out = m_registrations.keys();
  out.sort();
  return out;
}

void HoxSwitchboard::setAuthorized(const QString &mailbox, bool authorized) {
  ServerDatabase db;
  QString error;
  if (!db.open(m_databasePath, &error))
    return;
  if (authorized)
    db.exec(QStringLiteral("DELETE FROM SimHoxDenied WHERE MAILBOX = ?1"), {mailbox});
  else
    db.exec(QStringLiteral("INSERT OR IGNORE INTO SimHoxDenied VALUES (?1)"), {mailbox});
}

void HoxSwitchboard::setMessageCounts(const QString &mailbox, int newCount, int savedCount) {
  m_counts.insert(mailbox, {newCount, savedCount});
  for (const HoxRegistration &r : std::as_const(m_registrations)) {
    if (r.mailbox == mailbox)
      sendStatus(r.connectionId, mailbox);
  }
}

QPair<int, int> HoxSwitchboard::counts(const QString &mailbox) const {
  const auto it = m_counts.constFind(mailbox);
  if (it != m_counts.cend())
    return *it;
  if (mailbox.size() < 2)
    return {0, 0};
  // The mailbox's message files ("AU101.001") in its message folder count as new messages.
  const QDir folder(m_filesRoot + QStringLiteral("/messages/") + mailbox.right(1) +
                    QLatin1Char('/') + mailbox.at(mailbox.size() - 2));
  const QRegularExpression re(QStringLiteral("^[A-Za-z]{2}") + QRegularExpression::escape(mailbox) +
                              QStringLiteral("\\.\\d{3}$"));
  int found = 0;
  for (const QString &name : folder.entryList(QDir::Files)) {
    if (re.match(name).hasMatch())
      ++found;
  }
  return {found, 0};
}

HoxSwitchboard::Check HoxSwitchboard::check(const QString &extension, const QString &password,
                                            QString *mailbox) {
  ServerDatabase db;
  QString error;
  if (!db.open(m_databasePath, &error))
    return UnAuthorized;
  ServerDatabase::Rowset rows;
  db.query(QStringLiteral("SELECT MAILBOX, PASSWORD FROM MBXEXT WHERE EXTENSION = ?1 COLLATE "
                          "BINARY"),
           &rows, {extension.trimmed()});
  if (rows.rows.isEmpty() || extension.trimmed().isEmpty())
    return UnAuthorized;
  const QString box = rows.rows.first().value(0).toString();
  if (rows.rows.first().value(1).toString() != password)
    return InvalidPassword;
  ServerDatabase::Rowset denied;
  db.query(QStringLiteral("SELECT 1 FROM SimHoxDenied WHERE MAILBOX = ?1"), &denied, {box});
  if (!denied.rows.isEmpty())
    return UnAuthorized;
  *mailbox = box;
  return Authorized;
}

void HoxSwitchboard::reply(int id, const QString &message) {
  if (m_fault == HoxFault::Garbage) {
    m_transcript->add(service(), id, Dir::Sent, QStringLiteral("(garbage)"));
    try {
      m_daemon->SendBytes(id, kGarbage);
    } catch (const plat::Error &) {
    }
    return;
  }
  m_transcript->add(service(), id, Dir::Sent, message);
  try {
    m_daemon->SendText(id, message);
  } catch (const plat::Error &e) {
    m_transcript->add(service(), id, Dir::Sent,
                      QStringLiteral("(send failed: %1)").arg(e.description()));
  }
}

void HoxSwitchboard::sendStatus(int id, const QString &mailbox) {
  const auto [newCount, savedCount] = counts(mailbox);
  reply(id, hox::BuildMessage(hox::msgSCStatusUpdate,
                              {QString::number(newCount), QString::number(savedCount)}));
}

void HoxSwitchboard::onDataIn(int id, const QString &text) {
  m_transcript->add(service(), id, Dir::Received, hox::MaskedForLog(text));
  if (m_fault == HoxFault::Silent)
    return;
  if (m_fault == HoxFault::Drop) {
    m_transcript->add(service(), id, Dir::Sent, QStringLiteral("(connection dropped)"));
    m_daemon->Disconnect(id);
    return;
  }
  QString work = text.trimmed();
  const auto messageId = hox::ReadMessageId(work);
  if (!messageId)
    return; // not a HOX message: the switchboard ignores it
  switch (*messageId) {
  case hox::msgCSValidateUser: {
    const QStringList f = hox::ReadFields(work, 2);
    QString mailbox;
    reply(id, QString::number(check(f.at(0), f.at(1), &mailbox)));
    break;
  }
  case hox::msgCSRegisterExtension:
  case hox::msgCSRegistrationOverride: {
    if (m_fault == HoxFault::Flood) {
      reply(id, QString::number(hox::msgSCExtensionRegistered));
      m_flood = HoxFlood();
      m_flood.limit = m_floodLimit;
      m_floodConnection = id;
      m_transcript->add(service(), id, Dir::Sent,
                        QStringLiteral("(flood of %1 bytes of status updates)").arg(m_floodLimit));
      // The 3040 has a moment to be read as a message of its own before the flood.
      QTimer::singleShot(1000, this, [this, id] { floodNext(id); });
      break;
    }
    const QStringList f = hox::ReadFields(work, 3);
    const QString extension = f.at(0).trimmed();
    QString mailbox;
    const Check result = check(extension, f.at(1), &mailbox);
    if (result != Authorized) {
      reply(id, QString::number(result));
      break;
    }
    const auto held = m_registrations.constFind(extension);
    if (held != m_registrations.cend() && held->connectionId != id) {
      if (*messageId == hox::msgCSRegisterExtension) {
        reply(id, QString::number(hox::msgSCExtensionRegistered));
        break;
      }
      const int old = held->connectionId;
      m_registrations.remove(extension);
      reply(old, QString::number(hox::msgSCRegistrationUsurped));
      m_daemon->Disconnect(old);
    }
    HoxRegistration r;
    r.extension = extension;
    r.mailbox = mailbox;
    r.clientAddress = m_daemon->RemoteHost(id);
    r.connectionId = id;
    r.modeCode = hox::FieldToInt32(f.at(2)).value_or(0);
    m_registrations.insert(extension, r);
    sendStatus(id, mailbox);
    emit registered(extension);
    break;
  }
  case hox::msgCSRequestUpdate: {
    const QString extension = hox::ReadFields(work, 1).at(0).trimmed();
    const auto held = m_registrations.constFind(extension);
    if (held != m_registrations.cend() && held->connectionId == id)
      sendStatus(id, held->mailbox);
    break;
  }
  case hox::msgCSUpdateRoutingMode: {
    const QStringList f = hox::ReadFields(work, 3);
    const auto held = m_registrations.find(f.at(0).trimmed());
    QString mailbox;
    if (held != m_registrations.end() && held->connectionId == id &&
        check(f.at(0), f.at(1), &mailbox) == Authorized)
      held->modeCode = hox::FieldToInt32(f.at(2)).value_or(held->modeCode);
    break;
  }
  default:
    break; // not for the switchboard
  }
}

void HoxSwitchboard::floodNext(int id) {
  if (m_floodConnection != id || m_flood.finished || m_flood.cut)
    return;
  // Status updates, back to back, in pieces of 64 KiB.
  static const QByteArray chunk = [] {
    const QByteArray one = QByteArray("3000\xB6"
                                      "1\xB6"
                                      "2");
    return one.repeated(qsizetype(64 * 1024) / one.size());
  }();
  const qint64 left = m_flood.limit - m_flood.sent;
  if (left <= 0) {
    m_flood.finished = true;
    m_transcript->add(service(), id, Dir::Sent,
                      QStringLiteral("(flood finished: %1 bytes)").arg(m_flood.sent));
    return;
  }
  const QByteArray piece = chunk.left(int(qMin<qint64>(left, chunk.size())));
  try {
    m_daemon->SendBytes(id, piece);
  } catch (const plat::Error &e) {
    if (m_floodConnection == id && !m_flood.cut) {
      m_flood.cut = true;
      m_transcript->add(
          service(), id, Dir::Sent,
          QStringLiteral("(flood cut after %1 bytes: %2)").arg(m_flood.sent).arg(e.description()));
    }
    return;
  }
  m_flood.sent += piece.size();
  QTimer::singleShot(0, this, [this, id] { floodNext(id); });
}

void HoxSwitchboard::onDisconnected(int id) {
  m_transcript->add(service(), id, Dir::Received, QStringLiteral("(closed)"));
  if (id == m_floodConnection && !m_flood.finished && !m_flood.cut) {
    m_flood.cut = true;
    m_transcript->add(
        service(), id, Dir::Sent,
        QStringLiteral("(flood cut after %1 bytes: the client closed)").arg(m_flood.sent));
  }
  if (id == m_floodConnection)
    m_floodConnection = 0;
  for (auto it = m_registrations.begin(); it != m_registrations.end();) {
    if (it->connectionId == id)
      it = m_registrations.erase(it);
    else
      ++it;
  }
}

} // namespace sim
