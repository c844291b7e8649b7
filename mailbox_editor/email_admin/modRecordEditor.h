#pragma once

// What the three record editors (subscriber, master-list entry, personal contact) share: boxes
// whose length limit restrains typing only, so that a stored value longer than the limit is
// shown and kept whole; the checks of Done; and the editors' one error wording.

#include <QString>

#include <initializer_list>
#include <utility>

class QComboBox;
class QLineEdit;
class QWidget;

namespace plat {
class Error;
}

namespace tlx {

// A text box named name whose typing stops at limit characters.
QLineEdit *NewEditorBox(QWidget *parent, const char *name, int limit);
// Shows value whole, however long: a value loaded from the server goes back unchanged unless
// the user edits it, and typing never lengthens it further.
void LoadEditorBox(QLineEdit *box, const QString &value);
// Removes the double quotes from the boxes' texts; the boxes keep the cleaned text.
void StripEditorQuotes(std::initializer_list<QLineEdit *> boxes);
// False, with a warning naming the box, when a box holds a character the upload cannot send
// (it carries Windows-1252 alone). Each entry is a box and its name in the warning.
bool EditorTextsStorable(std::initializer_list<std::pair<QLineEdit *, const char *>> boxes);
// The directory-entry checks of the master-list and contact editors, in their order: names,
// e-mail address and, when phone is given, the phone number. False after the warning.
bool CheckEntryTexts(QLineEdit *first, QLineEdit *last, QLineEdit *email, QLineEdit *phone);
// A warning box of the editors: exclamation icon, OK.
void EditorWarn(const QString &strText);
// "Error <number> <description> adding new subscriber." of a cache write that failed.
void ShowEditorError(const plat::Error &err);

// "<mailbox>: <first> <last> -- COS: <cos>" entries of every tmpMBXEXT row, ordered by
// MAILBOX; the subscriber and master-list editors offer them. Stops quietly on an error.
void FillMailboxEntries(QComboBox *cbo, const QString &strMailbox, int *pintFound);
// The mailbox of an entry: the text before its first ":"; a null string when there is none.
QString EntryMailbox(const QString &strEntry);

} // namespace tlx
