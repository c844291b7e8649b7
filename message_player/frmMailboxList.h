#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zrk {

class frmMain;

// The player's address book: the server's mailboxes with a check box each, the recipients of
// the main window's To box ticked; OK writes the ticked rows back into the To box.
class frmMailboxList : public QDialog {
  Q_OBJECT
public:
  explicit frmMailboxList(frmMain &owner);

  QTreeWidget *List1;
  QPushButton *cmdResync;
  QPushButton *cmdOK;
  QPushButton *cmdCancel;

  // The row's recipient text, which OK writes.
  static QString Tag(const QTreeWidgetItem *row);

private:
  void Form_Load();
  void cmdResync_Click();
  void cmdOK_Click();
  // Cancel, Escape or a close during Refresh List cut the download short and leave the window
  // as Cancel does.
  void cmdCancel_Click();
  void List1_ColumnClick(int column);
  void List1_DblClick(QTreeWidgetItem *row);
  void FillMailboxView();
  void CheckCurrentRecipients();
  QTreeWidgetItem *AddRow(const QString &mailbox, const QString &tag, const QString &first,
                          const QString &last);

  frmMain &m_owner;
  int m_sortColumn = 0;
  bool m_sorted = false;
  bool m_cancelled = false;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace zrk
