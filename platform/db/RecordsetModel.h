#pragma once

#include <QAbstractTableModel>

namespace plat::db {

class Recordset;

// Shows a recordset's rows in a grid, in its current sort and filter order, one column per
// field with the field name as header. Read-only: changes go through the recordset, after
// which the owner calls refresh(). The recordset is not owned and must outlive the binding.
class RecordsetModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit RecordsetModel(QObject *parent = nullptr);

  void setRecordset(Recordset *recordset); // nullptr detaches the grid
  Recordset *recordset() const { return m_recordset; }
  void refresh();

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

private:
  Recordset *m_recordset = nullptr;
};

} // namespace plat::db
