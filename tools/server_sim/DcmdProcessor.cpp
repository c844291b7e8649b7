#include "tools/server_sim/DcmdProcessor.h"

#include "tools/server_sim/JetSqlTranslator.h"
#include "tools/server_sim/ServerDatabase.h"

namespace sim {

namespace {
QString failure(const QString &reason) {
  QString oneLine = reason;
  oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QStringLiteral("500 Server Error: ") + oneLine;
}
} // namespace

DcmdProcessor::DcmdProcessor(ServerDatabase &db, QString scratchDir)
    : m_db(db), m_scratchDir(std::move(scratchDir)) {}

QString DcmdProcessor::execute(const QString &text) {
  const QString trimmed = text.trimmed();
  const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
  const QString word = (space < 0 ? trimmed : trimmed.left(space)).toUpper();
  const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
  if (word == QLatin1String("SQL"))
    return runSql(rest);
  if (word == QLatin1String("QRY"))
    return runStoredQuery(rest);
  if (word == QLatin1String("XMLS"))
    return runXmls(rest);
  return failure(QStringLiteral("Unknown DCMD command '%1'").arg(word));
}

QString DcmdProcessor::runSql(const QString &statement) {
  if (statement.isEmpty())
    return failure(QStringLiteral("No statement"));
  const auto t = JetSqlTranslator::translate(statement);
  if (!t.ok)
    return failure(t.error);
  const auto r = t.intoTable.isEmpty() ? m_db.exec(t.sql) : m_db.selectInto(t.sql, t.intoTable);
  if (!r.ok)
    return failure(r.error);
  return QStringLiteral("200 OK, %1 row(s) affected").arg(r.changes);
}

QString DcmdProcessor::runStoredQuery(const QString &name) {
  return failure(QStringLiteral("Unknown query '%1'").arg(name));
}

QString DcmdProcessor::runXmls(const QString &text) {
  return failure(QStringLiteral("XMLS not available: ") + text);
}

} // namespace sim
