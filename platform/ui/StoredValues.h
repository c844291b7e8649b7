#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QComboBox;
class QLineEdit;
class QWidget;

namespace plat::ui {

// One rule for every box that the programs fill from storage (server rows, configuration
// databases, settings) and every text the user types that is later sent or stored.
//
// Stored values: a value the program puts in a box shows whole and goes back unchanged unless
// the user edits it. A box's length limit restrains typing only (keys, an input method, a paste,
// a drop): typing may make the text as long as the larger of the limit and the stored value, so
// it never lengthens a longer stored value further, while the program's texts are never cut (the
// box's own maxLength stays open). A stored number outside a box's range shows as stored and is
// questioned at Done (checkNumber), never replaced.
//
// Typed texts: each is checked where it is typed, at the window's Done or Save, with the rule
// of the wire or store it goes to (typedTextsSendable); a refusal names the box.

// Makes every text box of window (window itself included) whose length is limited (maxLength
// below QLineEdit's default) a box whose limit restrains typing only. Call once the boxes are
// made and before anything is loaded into them; boxes made later need their own call.
void limitTypingOnly(QWidget *window);
// The same for one box, with limit as its typing limit.
void limitTypingOnly(QLineEdit *box, int limit);
// True for a box made by limitTypingOnly (the tests use it to find a box that bypasses it).
bool limitsTypingOnly(const QLineEdit *box);
// The typing limit of such a box; -1 for another box.
int typingLimit(const QLineEdit *box);
// Where a shown text box that bypasses the rule is reported: one whose maxLength is limited
// but that limitTypingOnly did not make (a combo box's own line edit and a view's cell editor
// aside). Setting a handler starts the watch over every window of the application; the test
// programs fail the test that showed such a box. Returns the handler it replaces.
using BypassHandler = std::function<void(const QString &report)>;
BypassHandler setBypassHandler(BypassHandler handler);
// Shows value whole in box, also in a box that keeps a maxLength of its own.
void showStored(QLineEdit *box, const QString &value);
// True while the box holds the text the program last put in it: the user has not changed it
// (an edit that put the same text back counts as unchanged).
bool isAsStored(const QLineEdit *box);

// Stored choices: a combo box filled from a list shows a stored value the list lacks (a prompt
// or an action since deleted, a hand-edited file) as an extra item holding it, marked
// "<value> (not in the list)", and that value goes back unchanged unless the user picks another.
// Selects the item that matches value (by default its text, exactly); without one, a non-empty
// value gets the extra item, an empty or blank one selects nothing. An extra item of an earlier
// call goes first. Returns the index selected, -1 for none.
int showStoredChoice(QComboBox *combo, const QString &value,
                     const std::function<bool(const QString &itemText)> &matches = {});
// True while the combo shows such an extra item.
bool isUnlistedChoice(const QComboBox *combo);
// What the combo's choice stands for: the stored value for the extra item, otherwise the text.
QString choiceValue(const QComboBox *combo);

enum class NumberCheck {
  InRange,    // the box holds a whole number from low to high
  KeepStored, // it holds the stored value, outside that range, and the user chose to keep it
  Declined,   // it holds that stored value and the user chose No: the box is selected
  Refused,    // anything else: the caller says what the box must hold
};
// Checks a number box at Done. A stored value outside the range is put to the user (named by
// name, as "Maximum Attempts"): Yes keeps it as stored, No leaves the box selected for an edit.
NumberCheck checkNumber(QLineEdit *box, int low, int high, const QString &name);

// What a wire or store takes of a typed text.
struct TextRule {
  // Only characters of the Windows-1252 code page (the data service's statements, the HOX
  // messages, the configuration's fields as HoxClient sends them).
  bool windows1252 = true;
  // Characters the wire uses for itself (a field separator).
  QString forbidden;
  // Only ASCII (a mail address: the SMTP client asks no server for SMTPUTF8).
  bool ascii = false;
};
// A box (QLineEdit, QPlainTextEdit, QTextEdit or QComboBox) and its name in a refusal.
using NamedBox = std::pair<QWidget *, QString>;
// True when no box holds a character the rule refuses; otherwise warns once, naming the first
// such box ("The <name> holds a character that cannot be stored."), selects it and gives false.
bool typedTextsSendable(std::initializer_list<NamedBox> boxes, const TextRule &rule = {});
// The first character of text the rule refuses; a null QChar when there is none.
QChar refusedCharacter(const QString &text, const TextRule &rule = {});
// The text of a box of the kinds above.
QString boxText(const QWidget *box);

} // namespace plat::ui
