#pragma once

// What the three record editors (subscriber, master-list entry, personal contact) share: boxes
// whose length limit restrains typing only, so that a stored value longer than the limit is
// shown and kept whole; the checks of Done; and the editors' one error wording.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QComboBox;
class QDialog;
class QLayout;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QWidget;

namespace plat {
class Error;
}

namespace plat::db {
class Connection;
}

namespace tlx {

// Done (the default button) and Cancel of an editor, on a row at the right below its fields, and
// the status bar that the editor never writes. A sizable editor gives the free space to the
// room above the buttons; a fixed one keeps the size its fields need.
enum class EditorFrame { Sizable, Fixed };
struct EditorButtons {
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;
};
EditorButtons LayOutEditor(QDialog *editor, QLayout *fields, EditorFrame frame);

// A text box named name whose typing stops at limit characters.
QLineEdit *NewEditorBox(QWidget *parent, const char *name, int limit);
// Shows value whole, however long: a value loaded from the server goes back unchanged unless
// the user edits it, and typing never lengthens it further.
void LoadEditorBox(QLineEdit *box, const QString &value);
// Takes what Done sends of each box (TakeTypedText): a box the user left alone as stored, typed
// text without double quotes, and typed names (the boxes of names) in capitals. The boxes then
// hold what goes.
void TakeEditorTexts(std::initializer_list<QLineEdit *> boxes,
                     std::initializer_list<QLineEdit *> names);
// False, with a warning naming the box, when a box holds a character the upload cannot send
// (it carries Windows-1252 alone). Each entry is a box and its name in the warning.
bool EditorTextsStorable(std::initializer_list<std::pair<QLineEdit *, const char *>> boxes);
// False, after the warning with the focus on the box, when a box's text breaks the rule of its
// column of strTable (modTLXSchema). Each entry is a column and its box, in the order checked.
bool EditorBoxesFollowRules(const QString &strTable,
                            std::initializer_list<std::pair<const char *, QLineEdit *>> boxes);
// The directory-entry checks of the master-list and contact editors, in their order: names,
// priority, e-mail address and, when phone is given, the phone number. False after the warning.
// A stored priority left alone is never refused; with bTypedOnly (an edit of a stored entry) no
// box left alone is: its stored value goes back as stored, and only what is typed is checked,
// as the contacts grid checks the one cell typed.
bool CheckEntryTexts(QLineEdit *first, QLineEdit *last, QLineEdit *email, QLineEdit *phone,
                     QLineEdit *priority = nullptr, bool bTypedOnly = false);
// One field of a directory entry (LastName, FirstName, PriorityNum, EmailAddress, PhoneNumber)
// as the editors check it, for an editor's box and the contacts grid's cell alike: the warning
// that refuses text, or an empty string when it is taken. A blank priority stands for 0.
QString EntryFieldRefusal(const QString &strField, const QString &strText, bool bPhoneRequired);
// A stored priority as its box shows it: as stored, however large; a blank (a Null) as 0.
QString StoredPriority(const QString &strPriority);
// A typed entry field as it is stored: without double quotes, names in capitals, an e-mail
// address without blanks at its ends.
QString TypedEntryText(const QString &strField, const QString &strText);
// The boxes among boxes whose text the user changed; an editor takes them at Done before it puts
// in the boxes what goes (TakeEditorTexts).
QList<QLineEdit *> ChangedBoxes(std::initializer_list<QLineEdit *> boxes);
// What an editor's Done writes to its cache row: only the columns set here, so that a value the
// user left alone stays in the cache as read, a Null as a Null, and the list's Done sends it back
// so (StoredSQL). The row is marked Changed.
class CacheRowChanges {
public:
  void Set(const QString &strColumn, const QVariant &vValue);
  // UPDATE strTable SET <the columns set>, Changed = -1 WHERE strWhere, whose values follow.
  void Write(plat::db::Connection &cn, const QString &strTable, const QString &strWhere,
             const QVariantList &whereValues) const;

private:
  QStringList m_sets;
  QVariantList m_values;
};
// What a directory-entry editor writes of an entry edited (tmpEmailDirectory): the columns of the
// boxes among changed, as typed text is stored (TypedEntryText; a blank priority as 0), and the
// directory key with a changed last name.
CacheRowChanges EditedEntryColumns(const QList<QLineEdit *> &changed, QLineEdit *first,
                                   QLineEdit *last, QLineEdit *priority, QLineEdit *email,
                                   QLineEdit *phone);
// Runs write on a connection to the cache opened for it alone (a cache file that does not exist
// is made only when bMustExist is false) and closed after it. A database error shows the editors'
// error message and gives False; otherwise write's own result.
bool WriteEditorRow(const QObject *owner,
                    const std::function<bool(plat::db::Connection &cn)> &write,
                    bool bMustExist = true);
// A warning box of the editors: exclamation icon, OK.
void EditorWarn(const QObject *owner, const QString &strText);
// "Error <number> <description> adding new subscriber." of a cache write that failed.
void ShowEditorError(const QObject *owner, const plat::Error &err);

// "<mailbox>: <first> <last> -- COS: <cos>" entries of every tmpMBXEXT row, ordered by
// MAILBOX; the subscriber and master-list editors offer them. Each entry holds its row's whole
// identity (ChosenMailboxRow): a shown text is never parsed back, so a mailbox whose number looks
// like another's ("100:5") is never taken for it. *pintFound: the entry of the row whose MAILBOX
// is strMailbox exactly, -1 for none. Stops quietly on an error.
void FillMailboxEntries(QComboBox *cbo, const QString &strMailbox, int *pintFound);
// The tmpMBXEXT row (its rowid) of the entry chosen, or nothing when none is.
std::optional<qlonglong> ChosenMailboxRow(const QComboBox *cbo);

} // namespace tlx
