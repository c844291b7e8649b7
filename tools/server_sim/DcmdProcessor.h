#pragma once

#include <QString>

namespace sim {

class ServerDatabase;

// Carries out the text of a "DCMD" line ("SQL <statement>", "QRY <stored query>",
// "XMLS <name> <statement>") for one log-on and returns the one reply line.
class DcmdProcessor {
public:
  // A line that runs longer than timeLimitMs is stopped and answered with an error; 0: no limit.
  DcmdProcessor(ServerDatabase &db, QString scratchDir, int timeLimitMs = 0);
  QString execute(const QString &text);

private:
  QString carryOut(const QString &text);
  QString runSql(const QString &statement);
  QString runStoredQuery(const QString &name);
  QString runXmls(const QString &text);

  ServerDatabase &m_db;
  QString m_scratchDir;
  int m_timeLimitMs;
};

} // namespace sim
