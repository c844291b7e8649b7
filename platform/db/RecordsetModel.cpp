#include "platform/db/RecordsetModel.h"

#include "platform/db/Recordset.h"

namespace plat::db {

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(Recordset *recordset) {
  beginResetModel();
  m_recordset = recordset;
  endResetModel();
}

void RecordsetModel::refresh() {
  beginResetModel();
  endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid() || !m_recordset || !m_recordset->isOpen())
    return 0;
  return m_recordset->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const {
  if (parent.isValid() || !m_recordset || !m_recordset->isOpen())
    return 0;
  return m_recordset->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) ||
      index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  return m_recordset->valueAt(index.row(), index.column());
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Vertical)
    return section + 1;
  if (section < 0 || section >= columnCount())
    return {};
  return m_recordset->fieldName(section);
}

} // namespace plat::db
