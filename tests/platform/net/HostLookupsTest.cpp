// Every place in the programs' sources that hands a host text to the system's resolver (a
// connection by name, a lookup) reads that text with the server-address reader first, in the
// same function, so that no typed or stored host reaches the resolver in a form the reader
// refuses ("127.1", "0177.0.0.1"). Found by reading the sources, so that a new connection made
// elsewhere fails here by itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <iterator>
#include <vector>

namespace {

// What resolves a host text: a connection to a name, a lookup by name.
const QRegularExpression kResolves(
    QStringLiteral("\\b(connectToHost(Encrypted)?\\s*\\(|QHostInfo::(fromName|lookupHost)\\b|"
                   "QDnsLookup\\b|getaddrinfo\\s*\\(|gethostbyname2?\\s*\\(|inet_aton\\s*\\(|"
                   "inet_addr\\s*\\()"));
// The reader, called in the same function.
const QRegularExpression kReads(QStringLiteral("\\bread(ServerHost|ServerAddress)\\s*\\("));

// The folders of the programs and their layers; the tests, benchmarks and the simulator (which
// serves on a loopback address literal alone) are not the programs.
const char *const kFolders[] = {"apps",        "audio_media",    "call_client",
                                "call_config", "mailbox_editor", "message_player",
                                "platform",    "slider_control"};

// Known to resolve a host the reader has not read in the same function, each with the function
// it is in. An entry no longer needed fails the test too, so the list only shrinks.
struct Known {
  const char *file;
  const char *function;
};
// Lookups left unread on purpose, each with its reason: none now.
const std::vector<Known> kKnown = {};

bool known(const QString &file, const QString &head) {
  for (const Known &k : kKnown) {
    if (file == QLatin1String(k.file) && head.contains(QLatin1String(k.function)))
      return true;
  }
  return false;
}

// Function bodies: from a line that opens a definition at the margin to its closing brace.
struct Function {
  QString file;
  int firstLine = 0;
  QStringList lines;
};

QList<Function> functionsOf(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  QList<Function> out;
  Function current;
  bool inside = false;
  for (int i = 0; i < lines.size(); ++i) {
    const QString &line = lines[i];
    if (!inside && !line.isEmpty() && !line.at(0).isSpace() && line.contains(u'(') &&
        !line.startsWith(u'#') && !line.startsWith(QLatin1String("//"))) {
      inside = true;
      current = Function{path, i + 1, {}};
    }
    if (inside)
      current.lines << line;
    if (inside && line == QLatin1String("}")) {
      out << current;
      inside = false;
    }
  }
  return out;
}

// A host handed over as a QHostAddress is no text for the resolver: the argument is declared so
// in the function (the data connection to the control connection's peer).
bool handsAnAddress(const Function &f, const QString &line) {
  static const QRegularExpression argument(QStringLiteral("connectToHost\\s*\\(\\s*(\\w+)"));
  const auto m = argument.match(line);
  if (!m.hasMatch())
    return false;
  const QRegularExpression declared(QStringLiteral("QHostAddress\\s+") + m.captured(1) +
                                    QStringLiteral("\\b"));
  return declared.match(f.lines.join(u'\n')).hasMatch();
}

TEST(HostLookups, EveryHostTheProgramsResolveIsReadByTheServerAddressReaderFirst) {
  const QDir root(QStringLiteral(SUITE_SOURCE_ROOT));
  QStringList found;
  QStringList unread;
  QStringList listed; // known and still unread
  QStringList stale;  // known, but read now: the entry goes
  for (const char *folder : kFolders) {
    QDirIterator files(root.filePath(QLatin1String(folder)), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      for (const Function &f : functionsOf(files.next())) {
        for (int i = 0; i < f.lines.size(); ++i) {
          const QString &line = f.lines[i];
          if (line.trimmed().startsWith(QLatin1String("//")) || !kResolves.match(line).hasMatch())
            continue;
          const QString where =
              root.relativeFilePath(f.file) + QLatin1Char(':') + QString::number(f.firstLine + i);
          found << where;
          const QString file = root.relativeFilePath(f.file);
          const bool read = kReads.match(f.lines.join(u'\n')).hasMatch() || handsAnAddress(f, line);
          if (known(file, f.lines.first()))
            (read ? stale : listed) << where;
          else if (!read)
            unread << where + QStringLiteral(": ") + line.trimmed();
        }
      }
    }
  }
  // The inventory is not empty: the scan found the connecting layers.
  EXPECT_GE(found.size(), 4) << found.join(u'\n').toStdString();
  EXPECT_TRUE(unread.isEmpty()) << "resolved without the server-address reader:\n"
                                << unread.join(u'\n').toStdString();
  EXPECT_TRUE(stale.isEmpty()) << "reads its host now; take it off the known list:\n"
                               << stale.join(u'\n').toStdString();
  EXPECT_EQ(listed.size(), int(std::size(kKnown))) << listed.join(u'\n').toStdString();
}

} // namespace
