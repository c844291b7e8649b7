#pragma once

#include <QString>

namespace sim {

class ServerDatabase;

// Carries out the text of a "DCMD" line ("SQL <statement>", "QRY <stored query>",
// "XMLS <name> <statement>") for one log-on and returns the one reply line.
class DcmdProcessor {
public:
  DcmdProcessor(ServerDatabase &db, QString scratchDir);
  QString execute(const QString &text);

private:
  QString runSql(const QString &statement);
  QString runStoredQuery(const QString &name);
  QString runXmls(const QString &text);

  ServerDatabase &m_db;
  QString m_scratchDir;
};

} // namespace sim
