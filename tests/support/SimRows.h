#pragma once
// Reads and writes the simulator's own database beside a running test, so a test can check what
// reached the server and arrange what the server holds. Header-only: only tests that link the
// simulator include it.

#include "tools/server_sim/ServerDatabase.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace suite::test {

inline QList<QVariantMap> simRows(const QString &databasePath, const QString &sql) {
  sim::ServerDatabase db;
  QString error;
  EXPECT_TRUE(db.open(databasePath, &error)) << error.toStdString();
  sim::ServerDatabase::Rowset rowset;
  const auto r = db.query(sql, &rowset);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  QList<QVariantMap> rows;
  for (const QVariantList &values : rowset.rows) {
    QVariantMap row;
    for (qsizetype i = 0; i < rowset.columns.size(); ++i)
      row.insert(rowset.columns.at(i), values.value(i));
    rows.append(row);
  }
  return rows;
}

inline QVariantMap simRow(const QString &databasePath, const QString &sql) {
  const QList<QVariantMap> rows = simRows(databasePath, sql);
  EXPECT_EQ(rows.size(), 1) << sql.toStdString();
  return rows.value(0);
}

inline void simSql(const QString &databasePath, const QString &sql) {
  sim::ServerDatabase db;
  QString error;
  ASSERT_TRUE(db.open(databasePath, &error)) << error.toStdString();
  const auto r = db.exec(sql);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
}

inline QStringList dcmdLinesOf(const QStringList &received) {
  return received.filter(QRegularExpression(QStringLiteral("^DCMD ")));
}

} // namespace suite::test
