/*
 * Builds and checks the parts of the record editors. LayOutEditor frames an editor's fields with
 * Done, Cancel and a status bar. The box helpers, the entry checks and TypedEntryText decide
 * whether a Done may send what was typed, and in what form. Each check stops at the first refused
 * box, warns and puts the focus there. EditedEntryColumns turns the changed boxes into a
 * CacheRowChanges, which a WriteEditorRow callback can write as one UPDATE that also marks the row
 * Changed. FillMailboxEntries and ChosenMailboxRow tie a mailbox drop-down's texts to tmpMBXEXT
 * rowids, so a choice is read back by key and not by its text.
 */
#include "mailbox_editor/email_admin/modRecordEditor.h"

#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tlx {

EditorButtons LayOutEditor(QDialog *editor, QLayout *fields, EditorFrame frame) {
  EditorButtons b{new QPushButton(QStringLiteral("&Done"), editor),
                  new QPushButton(QStringLiteral("&Cancel"), editor), new QStatusBar(editor)};
  b.btnDone->setObjectName(QStringLiteral("btnDone"));
  b.btnDone->setDefault(true);
  b.btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Only a sizable editor keeps Cancel from becoming the default when it takes the focus; Done is
  // the default button on both frames.
  if (frame == EditorFrame::Sizable)
    b.btnCancel->setAutoDefault(false);
  b.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  b.StatusBar1->setSizeGripEnabled(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(b.btnDone);
  buttons->addWidget(b.btnCancel);
  auto *layout = new QVBoxLayout(editor);
  layout->addLayout(fields);
  if (frame == EditorFrame::Sizable)
    layout->addStretch();
  layout->addLayout(buttons);
  layout->addWidget(b.StatusBar1);
  // SetFixedSize holds the dialog at its layout's size hint, so a fixed editor cannot be resized
  // by the user and follows its fields' size.
  if (frame == EditorFrame::Fixed)
    layout->setSizeConstraint(QLayout::SetFixedSize);
  return b;
}

QLineEdit *NewEditorBox(QWidget *parent, const char *name, int limit) {
  auto *box = new QLineEdit(parent);
  box->setObjectName(QLatin1String(name));
  plat::ui::limitTypingOnly(box, limit);
  return box;
}

void LoadEditorBox(QLineEdit *box, const QString &value) {
  plat::ui::showStored(box, value);
}

void TakeEditorTexts(std::initializer_list<QLineEdit *> boxes,
                     std::initializer_list<QLineEdit *> names) {
  // Plain boxes are taken first, then the name boxes, whose second argument asks TakeTypedText for
  // the capitals of typed names.
  for (QLineEdit *box : boxes)
    TakeTypedText(box);
  for (QLineEdit *box : names)
    TakeTypedText(box, true);
}

bool EditorTextsStorable(std::initializer_list<std::pair<QLineEdit *, const char *>> boxes) {
  // Each box is checked in a call of its own, so the walk stops at the first box that cannot be
  // sent and the warning names only that box.
  for (const auto &[box, name] : boxes)
    if (!plat::ui::typedTextsSendable({{box, QLatin1String(name)}}))
      return false;
  return true;
}

bool EditorBoxesFollowRules(const QString &strTable,
                            std::initializer_list<std::pair<const char *, QLineEdit *>> boxes) {
  for (const auto &[column, box] : boxes) {
    // The rule is that of the column of strTable named by the entry's first member; the first
    // refusal ends the walk and leaves later boxes unchecked.
    const QString strRefusal =
        SchemaRefusal(SchemaColumnOf(strTable, QLatin1String(column)), box->text());
    if (strRefusal.isEmpty())
      continue;
    EditorWarn(box, strRefusal);
    box->setFocus();
    return false;
  }
  return true;
}

QString EntryFieldRefusal(const QString &strField, const QString &strText, bool bPhoneRequired) {
  // The two name fields share one message, so the warning does not say which of the names is
  // blank.
  if (strField == QLatin1String("LastName") || strField == QLatin1String("FirstName"))
    return strText.isEmpty() ? QStringLiteral("Lastname and Firstname cannot be blank!")
                             : QString();
  if (strField == QLatin1String("EmailAddress"))
    return strText.isEmpty() ? QStringLiteral("E-mail address cannot be blank!!") : QString();
  // A phone number is refused only when the caller requires one; otherwise any text, a blank
  // included, is taken.
  if (strField == QLatin1String("PhoneNumber"))
    return bPhoneRequired && strText.isEmpty() ? QStringLiteral("Phone number cannot be blank!!")
                                               : QString();
  if (strField == QLatin1String("PriorityNum")) {
    // A whole number in the column's range; a blank stands for 0.
    const SchemaColumn &column = SchemaColumnOf(QStringLiteral("EmailDirectory"), strField);
    // Trimming first lets a blank of spaces such as "  " pass as 0, while "abc" or a number
    // outside the column's low..high gets the warning, which quotes those bounds.
    if (!strText.trimmed().isEmpty() && !SchemaNumberInRange(column, strText))
      return QStringLiteral("Priority must be a whole number from %1 to %2!")
          .arg(column.low)
          .arg(column.high);
  }
  // Any other field name is taken without a check.
  return {};
}

QString StoredPriority(const QString &strPriority) {
  // Only a blank is replaced: "  " becomes "0", but " 12" keeps its space and is not trimmed.
  return strPriority.trimmed().isEmpty() ? QStringLiteral("0") : strPriority;
}

QString TypedEntryText(const QString &strField, const QString &strText) {
  QString text = strText;
  text.remove(QLatin1Char('"'));
  if (strField == QLatin1String("LastName") || strField == QLatin1String("FirstName"))
    text = text.toUpper();
  if (strField == QLatin1String("EmailAddress"))
    text = text.trimmed();
  return text;
}

bool CheckEntryTexts(QLineEdit *first, QLineEdit *last, QLineEdit *email, QLineEdit *phone,
                     QLineEdit *priority, bool bTypedOnly) {
  const std::pair<QLineEdit *, const char *> fields[] = {{first, "FirstName"},
                                                         {last, "LastName"},
                                                         {priority, "PriorityNum"},
                                                         {email, "EmailAddress"},
                                                         {phone, "PhoneNumber"}};
  // The fields are walked in this list's order, which is the order of the warnings. A null box,
  // meaning no phone or priority box in this editor, is skipped.
  for (const auto &[box, field] : fields) {
    // A stored priority the user left alone goes back as stored, whatever it holds; so does any
    // stored value of an edit.
    if (!box || ((bTypedOnly || box == priority) && plat::ui::isAsStored(box)))
      continue;
    // bPhoneRequired is passed as true because an editor without a phone box passes null and so
    // never reaches this call for the phone.
    const QString strRefusal = EntryFieldRefusal(QLatin1String(field), box->text(), true);
    if (!strRefusal.isEmpty()) {
      EditorWarn(box, strRefusal);
      box->setFocus();
      return false;
    }
  }
  return true;
}

QList<QLineEdit *> ChangedBoxes(std::initializer_list<QLineEdit *> boxes) {
  // The changed boxes keep the order in which they were given.
  QList<QLineEdit *> changed;
  for (QLineEdit *box : boxes)
    if (!plat::ui::isAsStored(box))
      changed.append(box);
  return changed;
}

void CacheRowChanges::Set(const QString &strColumn, const QVariant &vValue) {
  // Each column gets a ? placeholder, and its value is appended at the same index, so m_sets and
  // m_values stay paired. A column set twice appears twice.
  m_sets << strColumn + QStringLiteral(" = ?");
  m_values << vValue;
}

void CacheRowChanges::Write(plat::db::Connection &cn, const QString &strTable,
                            const QString &strWhere, const QVariantList &whereValues) const {
  // The SET values come before whereValues because the SET placeholders come before those of
  // strWhere. For example, Set("LastName", "SMITH") followed by Write(cn, "tmpEmailDirectory",
  // "UniqueID = ?", {5}) runs UPDATE tmpEmailDirectory SET LastName = ?, Changed = -1 WHERE
  // UniqueID = ? with SMITH and 5. With nothing set, the row is still marked Changed. m_sets is
  // copied, so Write leaves the object as it was.
  cn.execute(
      QStringLiteral("UPDATE ") + strTable + QStringLiteral(" SET ") +
          (QStringList(m_sets) << QStringLiteral("Changed = -1")).join(QStringLiteral(", ")) +
          QStringLiteral(" WHERE ") + strWhere,
      m_values + whereValues);
}

CacheRowChanges EditedEntryColumns(const QList<QLineEdit *> &changed, QLineEdit *first,
                                   QLineEdit *last, QLineEdit *priority, QLineEdit *email,
                                   QLineEdit *phone) {
  CacheRowChanges changes;
  for (const auto &[field, box] : {std::pair{"LastName", last},
                                   {"FirstName", first},
                                   {"EmailAddress", email},
                                   {"PhoneNumber", phone}}) {
    // A box left alone adds nothing, so its cache value, a Null included, stays as it was read.
    if (!changed.contains(box))
      continue;
    const QString strText = TypedEntryText(QLatin1String(field), box->text());
    changes.Set(QLatin1String(field), strText);
    // DirKey is worked out from the last name as stored, with its quotes removed and in capitals,
    // and not from the raw box text.
    if (box == last)
      changes.Set(QStringLiteral("DirKey"), MakeDirKey(strText));
  }
  if (changed.contains(priority))
    changes.Set(QStringLiteral("PriorityNum"), priority->text().trimmed().toInt());
  return changes;
}

bool WriteEditorRow(const QObject *owner,
                    const std::function<bool(plat::db::Connection &cn)> &write, bool bMustExist) {
  plat::db::Connection cn;
  try {
    // OpenCache is used when the file must already exist; cn.open on CacheFilePath is the path
    // that may make the file.
    if (bMustExist)
      OpenCache(cn);
    else
      cn.open(CacheFilePath());
    const bool bWritten = write(cn);
    cn.close();
    return bWritten;
  } catch (const plat::Error &err) {
    // The connection is closed before the message box appears, so the cache is not held open while
    // the error is shown. Only plat::Error is caught here.
    cn.close();
    ShowEditorError(owner, err);
    return false;
  }
}

void EditorWarn(const QObject *owner, const QString &strText) {
  plat::ui::msgBox(owner, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

void ShowEditorError(const QObject *owner, const plat::Error &err) {
  EditorWarn(owner, QStringLiteral("Error ") + QString::number(err.number()) + QLatin1Char(' ') +
                        err.description() + QStringLiteral(" adding new subscriber."));
}

void FillMailboxEntries(QComboBox *cbo, const QString &strMailbox, int *pintFound) {
  struct Entry {
    QString text;
    qlonglong row;
  };
  std::vector<Entry> entries;
  qlonglong lngFound = -1;
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    // The rowid travels with each entry, so two rows with the same MAILBOX text stay apart.
    plat::db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT rowid AS RowKey, MAILBOX, LASTNAME, FIRSTNAME, COS FROM tmpMBXEXT "
                       "ORDER BY MAILBOX COLLATE NOCASE"));
    for (; !rs.eof(); rs.moveNext()) {
      const QString strEntry =
          NullToSpace(rs.field(QStringLiteral("MAILBOX"))) + QStringLiteral(": ") +
          NullToSpace(rs.field(QStringLiteral("FIRSTNAME"))) + QLatin1Char(' ') +
          NullToSpace(rs.field(QStringLiteral("LASTNAME"))) + QStringLiteral(" -- COS: ") +
          NullToSpace(rs.field(QStringLiteral("COS")));
      const qlonglong row = rs.field(QStringLiteral("RowKey")).toLongLong();
      entries.push_back({strEntry, row});
      // Only the first row in MAILBOX order whose MAILBOX equals strMailbox exactly, case
      // included, is remembered.
      if (lngFound < 0 && NullToSpace(rs.field(QStringLiteral("MAILBOX"))) == strMailbox)
        lngFound = row;
    }
  } catch (const std::exception &) {
    // The entries read so far stay.
  }
  // A sorted drop-down list orders its entries as text, without regard to case.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    // stable_sort keeps the SQL order of entries whose texts are equal without regard to case.
    return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
  });
  cbo->clear();
  int intFound = -1;
  for (const Entry &entry : entries) {
    // The found entry's index is read from count() just before its addItem, because the sort may
    // have moved it from the position where it was read.
    if (entry.row == lngFound)
      intFound = cbo->count();
    cbo->addItem(entry.text, entry.row);
  }
  if (pintFound)
    *pintFound = intFound;
}

std::optional<qlonglong> ChosenMailboxRow(const QComboBox *cbo) {
  const QVariant row = cbo->currentData();
  // An empty list or no choice gives index -1, and an item without data gives an invalid QVariant;
  // both are reported as no row.
  if (cbo->currentIndex() < 0 || !row.isValid())
    return std::nullopt;
  return row.toLongLong();
}

} // namespace tlx
