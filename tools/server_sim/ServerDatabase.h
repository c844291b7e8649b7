#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct sqlite3;

namespace sim {

// One connection to the server database, with the log-on's scratch database attached as
// "scratch" once there is a log-on. Single-threaded: it lives on the server thread.
class ServerDatabase {
public:
  ServerDatabase() = default;
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase &) = delete;
  ServerDatabase &operator=(const ServerDatabase &) = delete;

  struct Result {
    bool ok = true;
    QString error;
    int changes = 0;
  };

  struct Rowset {
    QStringList columns;
    QStringList declaredTypes;
    QStringList sourceTables; // the table each column comes from, empty for expressions
    QList<bool> autoNumbers;  // the column is its table's own row number (INTEGER PRIMARY KEY)
    QList<QVariantList> rows;
  };

  bool open(const QString &path, QString *error);
  // Creates the scratch file when missing and attaches it; extract tables are made there.
  // From then on the connection can attach no other file.
  bool attachScratch(const QString &path, QString *error);
  void close();

  // The mailbox whose number or extension is user and whose password is password.
  std::optional<QString> findLogin(const QString &user, const QString &password);

  // Runs statements in SQLite's own dialect; several may be separated by ';'.
  Result exec(const QString &sql);
  // Runs exactly one statement; text after it is refused.
  Result execOne(const QString &sql);
  // Runs one statement with positional parameters bound in order.
  Result exec(const QString &sql, const QVariantList &params);
  // Runs one SELECT and returns all its rows.
  Result query(const QString &sql, Rowset *out, const QVariantList &params = {});
  // Makes table target in the scratch database from a SELECT, keeping the columns' declared
  // types; an existing table of that name is replaced.
  Result selectInto(const QString &selectSql, const QString &target);

  // Statements stop with the error "Query timeout expired" once deadline has passed; the
  // default never passes. One client's runaway statement must not hold up the others, which
  // share this thread.
  void setDeadline(QDeadlineTimer deadline);

  // Rows out of key order (SimFaults::setRowsOutOfKeyOrder): scans without ORDER BY run
  // backwards, and selectInto keeps the SELECT's order where the key is a row number.
  void setOutOfKeyOrder(bool outOfOrder);

  bool hasScratch() const { return m_hasScratch; }
  sqlite3 *handle() const { return m_db; }

private:
  QString lastError() const;
  static int authorize(void *, int action, const char *, const char *, const char *, const char *);
  static int progress(void *self);
  sqlite3 *m_db = nullptr;
  bool m_hasScratch = false;
  QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
  bool m_timedOut = false;
  bool m_outOfKeyOrder = false;
};

} // namespace sim
