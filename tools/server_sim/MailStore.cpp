/*
 * Keeps the simulated voice server's mail side on disk: an id table in the mail folder maps each
 * message id to a file below the files root, and every change to that map is written back at once
 * through save. open either reads that table or, on a first run, numbers the message files already
 * present and delivers a demo message. deliver, setState and hasMessage work on the in-memory map,
 * while the static helpers only rebuild paths from a data folder so tests can read the same files.
 * The outbox, registration and last-message records are plain appends or replacements that report
 * no failure.
 */
#include "tools/server_sim/MailStore.h"

#include "platform/audio/codec/AudioInformation.h"
#include "platform/runtime/Error.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Group 3 is the mailbox number and group 4 the three-digit message number; deliver and
// numberExisting both depend on these positions.
const QRegularExpression &messageName() {
  static const QRegularExpression re(QStringLiteral("^([A-Z])([A-Z])(\\d+)\\.(\\d{3})$"));
  return re;
}

// A missing or unreadable file gives an empty list; Text mode turns CR LF into LF, and blank lines
// are dropped.
QStringList readLines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  return lines;
}

// One field of a tab-separated line: tabs and line breaks of a value become blanks.
QString field(QString value) {
  // Keeps each record on one line with exactly the tab-separated columns its reader expects.
  return value.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
}

// Networked mailboxes of other sites that the POP service confirms.
const QHash<QString, QString> &vpimTable() {
  static const QHash<QString, QString> table{
      {QStringLiteral("5001"), QStringLiteral("VPIM-Harbour-Lena Ortiz (5001)")},
      {QStringLiteral("5002"), QStringLiteral("VPIM-Harbour-Sales Desk (5002)")},
      {QStringLiteral("7100"), QStringLiteral("VPIM-Northgate-Tomas Weller (7100)")},
  };
  return table;
}

} // namespace

QByteArray waveTone(double seconds, double frequency) {
  const int samples = int(seconds * 8000);
  QByteArray wave(44 + samples * 2, '\0');
  char *p = wave.data();
  // RIFF and WAVE header fields are little-endian whatever the host order is.
  const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
  const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
  memcpy(p, "RIFF", 4);
  // For 2.0 seconds there are 16000 samples, so the data is 32000 bytes, this field is 32036 and
  // the whole array is 32044 bytes.
  put32(4, quint32(36 + samples * 2));
  memcpy(p + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 8000);
  // Byte rate is 8000 samples per second times 2 bytes, and the block align below is 2 for one
  // 16-bit channel.
  put32(28, 16000);
  put16(32, 2);
  put16(34, 16);
  memcpy(p + 36, "data", 4);
  put32(40, quint32(samples * 2));
  for (int i = 0; i < samples; ++i) {
    const double v = std::sin(2 * std::numbers::pi * frequency * i / 8000.0) * 8000.0;
    // An amplitude of 8000 stays well inside the 16-bit range; going through qint16 keeps the
    // two's-complement bits of negative samples.
    put16(44 + i * 2, quint16(qint16(std::lround(v))));
  }
  return wave;
}

QString MailStore::mailDir(const QString &dataDir) {
  return dataDir + QStringLiteral("/mail");
}
QString MailStore::demoMessagePath(const QString &dataDir) {
  return mailDir(dataDir) + QStringLiteral("/Demo.ZRK");
}
QStringList MailStore::outboxLines(const QString &dataDir) {
  return readLines(mailDir(dataDir) + QStringLiteral("/outbox.txt"));
}
QStringList MailStore::registrationLines(const QString &dataDir) {
  return readLines(mailDir(dataDir) + QStringLiteral("/registrations.txt"));
}

QString MailStore::lastMessagePath(const QString &dataDir) {
  return mailDir(dataDir) + QStringLiteral("/last-message.eml");
}

bool MailStore::keepLastMessage(const QString &dataDir) {
  QFile marker(mailDir(dataDir) + QStringLiteral("/keep-last-message"));
  // Only creates the marker file; recordLastMessage checks whether it exists.
  return marker.open(QIODevice::WriteOnly);
}

QString MailStore::messageFileOf(const QString &dataDir, int id) {
  // The tab belongs to the prefix so that id 1 does not match a line for V12.
  const QString prefix = QStringLiteral("V%1\t").arg(id);
  for (const QString &line : readLines(mailDir(dataDir) + QStringLiteral("/ids.txt")))
    if (line.startsWith(prefix))
      return line.mid(prefix.size());
  return {};
}

std::optional<QString> MailStore::vpimAddress(const QString &number) {
  const auto it = vpimTable().constFind(number.trimmed());
  if (it == vpimTable().constEnd())
    return std::nullopt;
  return *it;
}

bool MailStore::open(const Config &config, QString *error) {
  m_config = config;
  m_files.clear();
  // Resets everything so that a second open starts from the files on disk and not from the earlier
  // map.
  m_nextId = 1;
  if (!QDir().mkpath(config.mailDir)) {
    *error = QStringLiteral("cannot make %1").arg(config.mailDir);
    return false;
  }
  if (QFile::exists(config.mailDir + QStringLiteral("/ids.txt")))
    return load(error);
  // Short-circuits: the demo is written only after the numbering has been saved.
  return numberExisting(error) && writeDemo(error);
}

bool MailStore::load(QString *error) {
  static const QRegularExpression re(QStringLiteral("^V(\\d+)\\t(.+)$"));
  for (const QString &line : readLines(m_config.mailDir + QStringLiteral("/ids.txt"))) {
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
      continue;
    const int id = m.captured(1).toInt();
    m_files.insert(id, m.captured(2));
    // Lines that do not match are skipped, a repeated id keeps its last file, and the next id is
    // one past the highest seen, so ids 1 and 3 give 4.
    m_nextId = std::max(m_nextId, id + 1);
  }
  Q_UNUSED(error);
  return true;
}

bool MailStore::save(QString *error) const {
  // QSaveFile replaces ids.txt only on commit, so a failed write leaves the previous table in
  // place.
  QSaveFile f(m_config.mailDir + QStringLiteral("/ids.txt"));
  if (!f.open(QIODevice::WriteOnly)) {
    if (error)
      *error = f.errorString();
    return false;
  }
  QList<int> ids = m_files.keys();
  // Sorting the ids keeps the file in a stable order.
  std::sort(ids.begin(), ids.end());
  for (int id : ids)
    f.write(QStringLiteral("V%1\t%2\n").arg(id).arg(m_files.value(id)).toUtf8());
  if (!f.commit()) {
    if (error)
      *error = f.errorString();
    return false;
  }
  return true;
}

bool MailStore::numberExisting(QString *error) {
  const QDir root(m_config.filesRoot);
  QStringList found;
  QDirIterator it(m_config.filesRoot + QStringLiteral("/messages"), QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (messageName().match(it.fileName()).hasMatch())
      found << root.relativeFilePath(path);
  }
  // Sorting the relative paths makes the ids the same on every fresh data folder; numbering starts
  // at the 1 that open set.
  found.sort();
  for (const QString &file : found)
    m_files.insert(m_nextId++, file);
  return save(error);
}

bool MailStore::writeDemo(QString *error) {
  const auto to = mailboxDisplay(QStringLiteral("101"));
  const auto from = mailboxDisplay(QStringLiteral("100"));
  // Both mailboxes must exist in the server database, because their display texts fill To and
  // From.
  if (!to || !from)
    return true; // a data folder without the demo mailboxes gets no demo message
  Info info;
  info.to = *to;
  info.from = *from;
  info.subject = QStringLiteral("Welcome to the voice message player");
  info.flags = plat::audio::AudioInformation::FlagNew | plat::audio::AudioInformation::FlagUrgent;
  const QByteArray wave = waveTone(2.0, 440.0);
  const auto id = deliver(QStringLiteral("101"), wave, info, error);
  if (!id)
    return false;
  // The copy the server mailed out is the stored message itself.
  const QString demo = m_config.mailDir + QStringLiteral("/Demo.ZRK");
  // QFile::copy does not overwrite, so an older copy has to be removed first.
  QFile::remove(demo);
  if (!QFile::copy(m_config.filesRoot + u'/' + m_files.value(*id), demo)) {
    *error = QStringLiteral("cannot write %1").arg(demo);
    return false;
  }
  return true;
}

std::optional<QString> MailStore::mailboxDisplay(const QString &mailbox) const {
  if (mailbox.isEmpty())
    return std::nullopt;
  // Opens the database on each call and keeps no connection between calls.
  ServerDatabase db;
  QString ignored;
  if (!db.open(m_config.databasePath, &ignored))
    return std::nullopt;
  ServerDatabase::Rowset rows;
  const ServerDatabase::Result r = db.query(
      QStringLiteral("SELECT FIRSTNAME, LASTNAME FROM MBXEXT WHERE MAILBOX = ?"), &rows, {mailbox});
  if (!r.ok || rows.rows.isEmpty())
    return std::nullopt;
  const QString name = (rows.rows[0].value(0).toString().trimmed() + u' ' +
                        rows.rows[0].value(1).toString().trimmed())
                           .trimmed();
  // Empty name parts are trimmed away: first name JOHN with an empty last name gives "JOHN (101)",
  // and no name at all gives "(101)".
  return (name + QStringLiteral(" (") + mailbox + u')').trimmed();
}

std::optional<int> MailStore::deliver(const QString &mailbox, const QByteArray &wave,
                                      const Info &info, QString *error) {
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  if (!digits.match(mailbox).hasMatch()) {
    *error = QStringLiteral("not a mailbox number");
    return std::nullopt;
  }
  const QChar last = mailbox.back();
  const QChar secondLast = mailbox.size() > 1 ? mailbox[mailbox.size() - 2] : QChar(u'0');
  // The folder comes from the last two digits, so "101" goes to messages/1/0 and a one-digit "7"
  // to messages/7/0.
  const QString folder = QStringLiteral("messages/%1/%2").arg(last).arg(secondLast);
  const QString absFolder = m_config.filesRoot + u'/' + folder;
  if (!QDir().mkpath(absFolder)) {
    *error = QStringLiteral("cannot make the mailbox folder");
    return std::nullopt;
  }
  int number = 0;
  for (const QString &name : QDir(absFolder).entryList(QDir::Files)) {
    const QRegularExpressionMatch m = messageName().match(name);
    // Mailboxes such as 101 and 201 share a folder, so only files of this mailbox count, in any
    // state letter.
    if (m.hasMatch() && m.captured(3) == mailbox)
      number = std::max(number, m.captured(4).toInt());
  }
  if (number >= 999) {
    *error = QStringLiteral("the mailbox is full");
    return std::nullopt;
  }
  const QString relative =
      QStringLiteral("%1/AN%2.%3").arg(folder, mailbox).arg(number + 1, 3, 10, QLatin1Char('0'));
  const QString path = m_config.filesRoot + u'/' + relative;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wave) != wave.size()) {
    *error = f.errorString();
    return std::nullopt;
  }
  f.close();
  // The id is read before the chunk is written so the subject can carry "; [V<id>]", and it is
  // consumed only once the chunk succeeds.
  const int id = m_nextId;
  plat::audio::AudioInformation chunk;
  chunk.setTo(info.to);
  chunk.setFrom(info.from);
  chunk.setDate(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")));
  chunk.setFlags(uint8_t(info.flags));
  chunk.setSubject(info.subject + QStringLiteral("; [V%1]").arg(id));
  try {
    chunk.writeToFile(path);
  } catch (const plat::Error &e) {
    // If the information chunk fails, the wave file is removed so that no file is left without a
    // table entry.
    QFile::remove(path);
    *error = e.description();
    return std::nullopt;
  }
  ++m_nextId;
  m_files.insert(id, relative);
  if (!save(error))
    return std::nullopt;
  return id;
}

// Runs the same two checks as setState, in the same order and with the same messages, but renames
// nothing.
bool MailStore::hasMessage(int id, QString *error) const {
  const auto it = m_files.constFind(id);
  if (it == m_files.constEnd()) {
    *error = QStringLiteral("No such message V%1").arg(id);
    return false;
  }
  if (!QFile::exists(m_config.filesRoot + u'/' + *it)) {
    *error = QStringLiteral("Message V%1 is no longer on the server").arg(id);
    return false;
  }
  return true;
}

bool MailStore::setState(int id, QChar state, QString *error) {
  const auto it = m_files.constFind(id);
  if (it == m_files.constEnd()) {
    *error = QStringLiteral("No such message V%1").arg(id);
    return false;
  }
  const QString relative = *it;
  const qsizetype slash = relative.lastIndexOf(u'/');
  QString name = relative.mid(slash + 1);
  const QString path = m_config.filesRoot + u'/' + relative;
  if (name.size() < 2 || !QFile::exists(path)) {
    *error = QStringLiteral("Message V%1 is no longer on the server").arg(id);
    return false;
  }
  // The state is the second letter of the name, so AN101.005 set to S becomes AS101.005.
  name[1] = state;
  const QString renamed = relative.left(slash + 1) + name;
  // Setting the state a message already has neither renames the file nor saves the table.
  if (renamed != relative) {
    const QString target = m_config.filesRoot + u'/' + renamed;
    // QFile::rename fails when the target exists, so a file left in the target state is replaced.
    QFile::remove(target);
    if (!QFile::rename(path, target)) {
      *error = QStringLiteral("Message V%1 could not be changed").arg(id);
      return false;
    }
    m_files.insert(id, renamed);
    if (!save(error))
      return false;
  }
  return true;
}

void MailStore::append(const QString &file, const QString &line) const {
  QFile f(m_config.mailDir + u'/' + file);
  // Append mode creates the file if needed; a file that cannot be opened loses the line without
  // any report.
  if (f.open(QIODevice::Append))
    f.write(line.toUtf8() + '\n');
}

void MailStore::recordOutbox(const QString &addresses, const QString &from,
                             const QString &subject) {
  append(QStringLiteral("outbox.txt"),
         field(addresses) + u'\t' + field(from) + u'\t' + field(subject));
}

void MailStore::recordRegistration(const QString &mailbox, const QString &value, bool accepted) {
  append(QStringLiteral("registrations.txt"),
         field(mailbox) + u'\t' + field(value) + u'\t' +
             (accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
}

} // namespace sim

namespace sim {

void MailStore::recordLastMessage(const QByteArray &message) {
  if (!QFile::exists(m_config.mailDir + QStringLiteral("/keep-last-message")))
    return;
  QSaveFile f(m_config.mailDir + QStringLiteral("/last-message.eml"));
  // The file is committed only when every byte was written; otherwise the message kept before
  // stays.
  if (f.open(QIODevice::WriteOnly) && f.write(message) == message.size())
    f.commit();
}

} // namespace sim
