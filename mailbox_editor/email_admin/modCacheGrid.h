#pragma once

// A grid over one query of the local cache, in place of a grid bound to a hidden data control:
// the rows are read whole when the grid is refreshed and shown from memory, so a long list
// scrolls without touching the file. While a dialog writes the cache the grid is detached
// (record source and connection set aside), then attached and refreshed again.

#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

#include <functional>

namespace tlx {

class CacheGridModel;

// The ORDER BY terms of a list window: each column of strColumns (", "-separated) as
// <table>.<column>; texts sort without regard to case, as the server's database sorts them,
// the numeric columns as numbers.
QString OrderTerms(const QString &strTable, const QString &strColumns,
                   const QStringList &numericColumns = {});

class CacheGrid : public QTableView {
  Q_OBJECT
public:
  enum class Show {
    Plain,  // the value as text
    Masked, // one asterisk per character
    YesNo,  // a flag as "Yes" or "No"
  };
  struct Column {
    QString strCaption;
    QString strField;
    bool bVisible = true;
    Show show = Show::Plain;
    // The user may type into this column's cell of the current row; CellEdited hands the text
    // to the window, which writes the cache and refreshes.
    bool bEditable = false;
  };

  explicit CacheGrid(QWidget *parent = nullptr);
  ~CacheGrid() override;

  // The grid's columns, in order; a header click reports the index in this list.
  void SetColumns(const QVector<Column> &columns);

  // The cache file (empty while detached) and the SELECT whose rows the grid shows.
  QString ConnectionString;
  QString RecordSource;

  // Reads the rows of RecordSource again; the current row stays at its place when it still
  // exists. Raises plat::Error when the cache cannot be read, leaving the grid empty.
  void Refresh();
  // Shows no rows and holds nothing of the cache.
  void Clear();

  // While another connection writes the cache: the record source and the connection are set
  // aside and emptied and the grid is disabled; the rows read last stay in view.
  void Detach();
  // Sets back what Detach set aside and enables the grid; the caller refreshes it.
  void Attach();
  // Runs work (an editor shown modally, a short write) with the grid detached, and attaches it
  // again however work ends.
  void WhileDetached(const std::function<void()> &work);

  int RecordCount() const;
  // 0-based, -1 when no row is current.
  int CurrentRow() const;
  void SetCurrentRow(int intRow);
  // The current row's stored value of a field (Null as an invalid QVariant), and its text as the
  // grid shows it.
  QVariant Value(const QString &strField) const;
  QString Text(const QString &strField) const;
  // Any row's stored value, for the tests and the benchmark.
  QVariant ValueAt(int intRow, const QString &strField) const;

signals:
  void HeaderClicked(int intColumn);
  void RowDoubleClicked();
  void CellEdited(int intRow, const QString &strField, const QString &strText);

private:
  CacheGridModel *m_model;
  plat::db::Recordset m_rs;
  QString m_strKeptConnection;
  QString m_strKeptSource;
  bool m_bDetached = false;
};

} // namespace tlx
