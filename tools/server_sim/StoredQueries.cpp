#include "tools/server_sim/StoredQueries.h"

#include "tools/server_sim/ServerDatabase.h"

namespace sim {

namespace {

struct Query {
  const char *name;
  const char *jet;
};

// What the call-control programs read of each extract decides its columns. The mailbox extract
// leaves the passwords out: every desk user downloads it, and none of its readers needs them.
const Query kMakeTable[] = {
    {"qryMakeTmpCOS", "SELECT COS.* INTO tmpCOS FROM COS"},
    {"qryMakeTmpMBXEXT",
     "SELECT MBXEXT.MAILBOX, MBXEXT.EXTENSION, MBXEXT.LASTNAME, MBXEXT.FIRSTNAME, MBXEXT.COS, "
     "MBXEXT.DIRKEY INTO tmpMBXEXT FROM MBXEXT WHERE MBXEXT.MAILBOX <> '~'"},
    {"qryMakeTmpMENUS", "SELECT MENUS.* INTO tmpMENUS FROM MENUS"},
    {"qryMakeTmpTIMECTRL", "SELECT TIMECTRL.* INTO tmpTIMECTRL FROM TIMECTRL"},
};

// Select queries as SQLite views of the scratch database; they read extract tables that the
// log-on makes later, which SQLite resolves when the view is used.
const Query kSelect[] = {
    {"qrytmpEmailDirectoryMailboxes",
     "SELECT DISTINCT tmpEmailDirectory.Mailbox AS MailBox FROM tmpEmailDirectory "
     "WHERE tmpEmailDirectory.DirType = 'M'"},
};

} // namespace

std::optional<QString> StoredQueries::makeTableQuery(const QString &name) {
  for (const Query &q : kMakeTable) {
    if (name.compare(QLatin1String(q.name), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(q.jet);
  }
  return std::nullopt;
}

bool StoredQueries::isSelectQuery(const QString &name) {
  for (const Query &q : kSelect) {
    if (name.compare(QLatin1String(q.name), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

QStringList StoredQueries::names() {
  QStringList out;
  for (const Query &q : kMakeTable)
    out.append(QLatin1String(q.name));
  for (const Query &q : kSelect)
    out.append(QLatin1String(q.name));
  return out;
}

bool StoredQueries::createSelectQueries(ServerDatabase &db, QString *error) {
  for (const Query &q : kSelect) {
    const auto r = db.exec(QStringLiteral("CREATE VIEW IF NOT EXISTS scratch.%1 AS %2")
                               .arg(QLatin1String(q.name), QLatin1String(q.jet)));
    if (!r.ok) {
      *error = r.error;
      return false;
    }
  }
  return true;
}

} // namespace sim
