#include "tests/support/SecretScan.h"

#include "platform/net/AnsiText.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

// How a password counts as "in clear":
//
// - A password of at least four characters that is not a short number is looked for anywhere
//   in the raw bytes of every file, as UTF-8, UTF-16LE and one byte a character (Latin-1, or
//   Windows-1252 where it differs: the code page the programs' peers use), case kept.
// - A short number (six digits or fewer, like the mailbox passwords "1234") turns up by chance
//   in audio and database pages, so it counts only in text files (no NUL byte; UTF-16LE text
//   when it starts with its byte order mark), as a whole token with no digit right before or
//   after it (nor across a phone number's "-", ".", "(", ")", "+" or "/"), and in SQLite databases,
//   read through SQLite, as a text cell that holds it alone (a stored password is a whole value; a
//   row named "n1234" is not one).
// - Shorter passwords are not looked for: they match by chance anywhere.
//
// Exemptions, the only ones:
// - The simulator's server database (selvane.db, and its journal, in a folder laid out as the
//   simulator's data folder, beside its files/): the server side keeps its users' passwords as
//   the real server does; it is not a file of the programs.
// - The mailbox extract in TLX's cache tlxdata.mdb: its tmp* tables are the server's extracts
//   that the loaders download and the settings dialogs edit (the mailbox record with its
//   password); the file is private to the user and deleted when TLX's main window closes. The
//   other tables of the cache are still read, cell by cell.
// - ZRKPlayer's run-folder owner file (player.pid) is not read for the short numeric passwords:
//   it holds only a process id and a start time, either of which can be one by chance. The
//   longer passwords are still looked for in it.

namespace suite::test {

namespace {

// Passwords the tests and the simulator's demo data use.
const char *const kKnownSecrets[] = {
    // The simulator's demo mailboxes, the e-mail accounts of mailbox 101 and the mail
    // service's POP password.
    "9999", "1234", "2222", "3333", "4444", "secret", "secret2", "Quillmorn",
    // New passwords typed in the tests. ("0000", typed only as a wrong password, is left to
    // the tests that type it: it is also every "+0000" time zone of a mail header.)
    "4321", "5678", "5555", "plain1", "s3cret", "mail-password", "x9y8", "q7w8", "5'5\"5",
    "\xc3\x89t\xc3\xa9-\xe2\x82\xac-\xc3\x9f\xc3\xbc", // "Été-€-ßü"
};

QMutex g_mutex;
QStringList g_registered;

bool isShortNumber(const QString &secret) {
  if (secret.isEmpty() || secret.size() > 6)
    return false;
  for (const QChar c : secret) {
    if (c < u'0' || c > u'9')
      return false;
  }
  return true;
}

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Punctuation inside a written phone number, such as "(613) 555-1234" or "+1.613.555.1234".
bool isNumberPunctuation(char16_t c) {
  return c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'+' || c == u'/';
}

// True when needle stands in text with no digit next to it, not even across the punctuation of
// a phone number: the last group of a phone number is no password.
template <typename Text, typename At> bool hasToken(const Text &text, const Text &needle, At at) {
  qsizetype from = 0;
  while (true) {
    const qsizetype i = text.indexOf(needle, from);
    if (i < 0)
      return false;
    const qsizetype end = i + needle.size();
    qsizetype b = i - 1;
    while (b >= 0 && isNumberPunctuation(at(text, b)))
      --b;
    qsizetype a = end;
    while (a < text.size() && isNumberPunctuation(at(text, a)))
      ++a;
    const bool before = b >= 0 && isDigit(at(text, b));
    const bool after = a < text.size() && isDigit(at(text, a));
    if (!before && !after)
      return true;
    from = i + 1;
  }
}

bool byteToken(const QByteArray &text, const QByteArray &needle) {
  return hasToken(text, needle,
                  [](const QByteArray &t, qsizetype i) { return char16_t(uchar(t.at(i))); });
}

bool textToken(const QString &text, const QString &needle) {
  return hasToken(text, needle, [](const QString &t, qsizetype i) { return t.at(i).unicode(); });
}

struct Form {
  QString name;
  QByteArray bytes;
};

// The byte forms a long password may take in a file.
QList<Form> formsOf(const QString &secret) {
  QList<Form> forms;
  forms.append({QStringLiteral("UTF-8"), secret.toUtf8()});
  QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
  forms.append({QStringLiteral("UTF-16LE"), utf16});
  if (const auto ansi = plat::net::toAnsi(secret); ansi && *ansi != forms.first().bytes) {
    bool latin1 = true;
    for (const QChar c : secret)
      latin1 = latin1 && c.unicode() <= 0xFF;
    forms.append({latin1 ? QStringLiteral("Latin-1") : QStringLiteral("Windows-1252"), *ansi});
  }
  return forms;
}

bool isSqlite(const QByteArray &bytes) {
  return bytes.startsWith(QByteArrayLiteral("SQLite format 3\0"));
}

// A folder laid out as the simulator's data folder (see tools/server_sim/SimDataFolder.h).
bool isSimulatorFolder(const QString &dir) {
  return QFileInfo(dir + QStringLiteral("/selvane.db")).isFile() &&
         QFileInfo(dir + QStringLiteral("/files")).isDir();
}

QString databaseOf(const QString &name) {
  for (const char *suffix : {"-journal", "-wal", "-shm"}) {
    if (name.endsWith(QLatin1String(suffix)))
      return name.chopped(qsizetype(qstrlen(suffix)));
  }
  return name;
}

bool isServerDatabase(const QFileInfo &file) {
  return databaseOf(file.fileName()) == QLatin1String("selvane.db") &&
         isSimulatorFolder(file.absolutePath());
}

bool isTlxCache(const QFileInfo &file) {
  return databaseOf(file.fileName()).compare(QLatin1String("tlxdata.mdb"), Qt::CaseInsensitive) ==
         0;
}

class Scanner {
public:
  Scanner(const QString &root, const QStringList &secrets) : m_root(root) {
    for (const QString &secret : secrets) {
      if (secret.size() < 4 && !isShortNumber(secret))
        continue;
      if (isShortNumber(secret))
        m_short.append(secret);
      else
        m_long.append({secret, formsOf(secret)});
    }
  }

  QList<SecretFinding> run() {
    QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo file(it.next());
      if (!file.isFile() || file.isSymLink())
        continue; // sockets and pipes (reading one would wait for ever), and links
      if (isServerDatabase(file)) {
        ++m_exempt;
        continue;
      }
      ++m_read;
      scanFile(file);
    }
    return m_findings;
  }
  int filesRead() const { return m_read; }
  int filesExempt() const { return m_exempt; }

private:
  struct Long {
    QString secret;
    QList<Form> forms;
  };

  void add(const QFileInfo &file, const QString &secret, const QString &form,
           const QString &where = {}) {
    QString name = QDir(m_root).relativeFilePath(file.absoluteFilePath());
    if (!where.isEmpty())
      name += QStringLiteral(" (") + where + QLatin1Char(')');
    m_findings.append({name, secret, form});
  }

  void scanFile(const QFileInfo &file) {
    QFile f(file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
      add(file, QString(), QStringLiteral("unreadable: ") + f.errorString());
      return;
    }
    const QByteArray bytes = f.readAll();
    const bool cache = isTlxCache(file);
    // The cache's pages hold its extract, so it is read through SQLite only.
    if (!cache) {
      for (const Long &l : m_long) {
        for (const Form &form : l.forms) {
          if (bytes.contains(form.bytes)) {
            add(file, l.secret, form.name);
            break;
          }
        }
      }
    }
    if (isSqlite(bytes)) {
      scanDatabase(file, cache);
    } else if (bytes.startsWith("\xff\xfe")) {
      const QString text = QString::fromUtf16(
          reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
      for (const QString &secret : m_short) {
        if (textToken(text, secret))
          add(file, secret, QStringLiteral("UTF-16LE text"));
      }
    } else if (!bytes.contains('\0') && file.fileName() != QLatin1String("player.pid")) {
      for (const QString &secret : m_short) {
        if (byteToken(bytes, secret.toLatin1()))
          add(file, secret, QStringLiteral("UTF-8 or Latin-1 text"));
      }
    }
  }

  void scanDatabase(const QFileInfo &file, bool cache) {
    const QString connection = QStringLiteral("secret-scan-%1").arg(++m_connections);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
      db.setDatabaseName(file.absoluteFilePath());
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
      if (!db.open()) {
        add(file, QString(), QStringLiteral("unreadable database"));
      } else {
        QStringList tables;
        QSqlQuery list(db);
        list.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (list.next())
          tables << list.value(0).toString();
        for (const QString &table : tables) {
          if (cache && table.startsWith(QLatin1String("tmp"), Qt::CaseInsensitive))
            continue; // the mailbox extract, exempt above
          scanTable(file, db, table, cache);
        }
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(connection);
  }

  void scanTable(const QFileInfo &file, QSqlDatabase &db, const QString &table, bool cache) {
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (!rows.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(quoted)))
      return;
    QSet<QString> found;
    while (rows.next()) {
      const QSqlRecord record = rows.record();
      for (int i = 0; i < record.count(); ++i) {
        const QVariant value = rows.value(i);
        if (value.typeId() != QMetaType::QString)
          continue;
        const QString text = value.toString();
        for (const QString &secret : m_short) {
          if (!found.contains(secret) && text.trimmed() == secret) {
            found.insert(secret);
            add(file, secret, QStringLiteral("SQLite text cell"),
                table + QLatin1Char('.') + record.fieldName(i));
          }
        }
        // The raw bytes of the cache are not read, so its long passwords are looked for here.
        if (cache) {
          for (const Long &l : m_long) {
            if (!found.contains(l.secret) && text.contains(l.secret)) {
              found.insert(l.secret);
              add(file, l.secret, QStringLiteral("SQLite text cell"),
                  table + QLatin1Char('.') + record.fieldName(i));
            }
          }
        }
      }
    }
  }

  QString m_root;
  QStringList m_short;
  QList<Long> m_long;
  QList<SecretFinding> m_findings;
  int m_connections = 0;
  int m_read = 0;
  int m_exempt = 0;
};

} // namespace

void registerSecret(const QString &password) {
  if (password.isEmpty())
    return;
  QMutexLocker lock(&g_mutex);
  if (!g_registered.contains(password))
    g_registered.append(password);
}

QStringList testSecrets() {
  QStringList secrets;
  for (const char *secret : kKnownSecrets)
    secrets << QString::fromUtf8(secret);
  QMutexLocker lock(&g_mutex);
  for (const QString &secret : std::as_const(g_registered)) {
    if (!secrets.contains(secret))
      secrets << secret;
  }
  return secrets;
}

QList<SecretFinding> findSecrets(const QString &root, const QStringList &secrets) {
  return Scanner(root, secrets).run();
}

namespace {

QList<SecretFinding> scanCounting(const QString &root, const QStringList &secrets, int *read,
                                  int *exempt) {
  Scanner scanner(root, secrets);
  QList<SecretFinding> findings = scanner.run();
  *read = scanner.filesRead();
  *exempt = scanner.filesExempt();
  return findings;
}

} // namespace

bool scanRunForSecrets() {
  const QString root = privateRoot();
  if (root.isEmpty())
    return true;
  int read = 0;
  int exempt = 0;
  const QList<SecretFinding> findings = scanCounting(root, testSecrets(), &read, &exempt);
  for (const SecretFinding &f : findings) {
    if (f.secret.isEmpty())
      std::fprintf(stderr, "Secret scan: %s: %s\n", qPrintable(f.file), qPrintable(f.form));
    else
      std::fprintf(stderr, "Secret scan: %s: the password \"%s\" is there in clear (%s)\n",
                   qPrintable(f.file), f.secret.toUtf8().constData(), qPrintable(f.form));
  }
  if (!findings.isEmpty())
    std::fprintf(stderr, "Secret scan FAILED: %d finding(s) below %s\n", int(findings.size()),
                 qPrintable(root));
  else
    std::fprintf(stderr,
                 "Secret scan: %d files read, no password in clear (%d server databases exempt)\n",
                 read, exempt);
  return findings.isEmpty();
}

} // namespace suite::test
