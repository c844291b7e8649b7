#include "tools/server_sim/DcmdProcessor.h"

#include "tools/server_sim/JetSqlTranslator.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/StoredQueries.h"
#include "tools/server_sim/XmlRowsetWriter.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

namespace sim {

namespace {

QString failure(const QString &reason) {
  QString oneLine = reason;
  oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QStringLiteral("500 Server Error: ") + oneLine;
}

// A second row under a table's key is refused as the database engine the clients know refuses
// it, in its words, which say nothing of the engine underneath.
QString refusal(const QString &reason) {
  if (reason.startsWith(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive))
    return failure(QStringLiteral(
        "The changes you requested to the table were not successful because they would create "
        "duplicate values in the index, primary key, or relationship."));
  return failure(reason);
}

QString success(int rows) {
  return QStringLiteral("200 OK, %1 row(s) affected").arg(rows);
}

} // namespace

DcmdProcessor::DcmdProcessor(ServerDatabase &db, QString scratchDir, int timeLimitMs)
    : m_db(db), m_scratchDir(std::move(scratchDir)), m_timeLimitMs(timeLimitMs) {}

QString DcmdProcessor::execute(const QString &text) {
  m_db.setDeadline(m_timeLimitMs > 0 ? QDeadlineTimer(m_timeLimitMs)
                                     : QDeadlineTimer(QDeadlineTimer::Forever));
  const QString result = carryOut(text);
  m_db.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever));
  return result;
}

QString DcmdProcessor::carryOut(const QString &text) {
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
  const auto r = t.intoTable.isEmpty() ? m_db.execOne(t.sql) : m_db.selectInto(t.sql, t.intoTable);
  if (!r.ok)
    return refusal(r.error);
  return success(r.changes);
}

QString DcmdProcessor::runStoredQuery(const QString &name) {
  if (const auto jet = StoredQueries::makeTableQuery(name)) {
    const QString reply = runSql(*jet);
    return reply.startsWith(QLatin1Char('2')) ? QStringLiteral("200 Query %1 complete").arg(name)
                                              : reply;
  }
  if (StoredQueries::isSelectQuery(name))
    return QStringLiteral("200 Query %1 complete").arg(name);
  return failure(QStringLiteral("The query '%1' does not exist").arg(name));
}

QString DcmdProcessor::runXmls(const QString &text) {
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  if (space <= 0)
    return failure(QStringLiteral("XMLS needs a result name and a SELECT statement"));
  const QString name = text.left(space);
  const QString statement = text.mid(space + 1).trimmed();
  // The name becomes a file name in the log-on's folder, so it may not reach elsewhere.
  static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
  if (!safeName.match(name).hasMatch() || name.contains(QLatin1String("..")))
    return failure(QStringLiteral("Invalid result name '%1'").arg(name));
  const auto t = JetSqlTranslator::translate(statement);
  if (!t.ok)
    return failure(t.error);
  if (!t.intoTable.isEmpty() || !t.sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
    return failure(QStringLiteral("XMLS takes a SELECT statement"));
  ServerDatabase::Rowset rows;
  const auto r = m_db.query(t.sql, &rows);
  if (!r.ok)
    return failure(r.error);
  QSaveFile file(QDir(m_scratchDir).filePath(name + QStringLiteral(".xml")));
  if (!file.open(QIODevice::WriteOnly) || file.write(XmlRowsetWriter::write(rows)) < 0 ||
      !file.commit())
    return failure(QStringLiteral("Cannot write %1.xml").arg(name));
  return QStringLiteral("200 %1.xml written, %2 row(s)").arg(name).arg(rows.rows.size());
}

} // namespace sim
