#include "platform/ui/StoredValues.h"

#include "platform/net/AnsiText.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace plat::ui {

namespace {

// QLineEdit's own maxLength when nobody set one.
constexpr int kUnlimited = 32767;

int length(const QString &text) {
  return static_cast<int>(std::min<qsizetype>(text.size(), kUnlimited));
}

// Lives as the box's child: holds its typing limit and what the program last put in it. The
// box's own maxLength stays open, since QLineEdit cuts even the program's text to it; typing,
// an input method's text, a paste and a drop are held to the limit here instead.
class TypingLimit : public QObject {
public:
  TypingLimit(QLineEdit *box, int limit) : QObject(box), m_box(box), m_limit(limit) {
    setObjectName(name());
    m_stored = box->text();
    box->setMaxLength(kUnlimited);
    box->installEventFilter(this);
    // textEdited comes before textChanged: a change without it is the program's.
    connect(box, &QLineEdit::textEdited, this, [this](const QString &text) {
      m_edited = true;
      // What came past the filter (the context menu's Paste, X11's middle-button paste, a drop)
      // is cut back once it is in.
      if (length(text) > allowance())
        QTimer::singleShot(0, this, [this] { cutBack(); });
    });
    connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
      if (!m_edited)
        m_stored = text;
      m_edited = false;
    });
  }

  // Without a meta-object of its own, the limit is found among the box's children by name.
  static QString name() { return QStringLiteral("plat::ui::TypingLimit"); }

  void setLimit(int limit) { m_limit = limit; }
  int limit() const { return m_limit; }
  const QString &stored() const { return m_stored; }
  void setStored(const QString &text) { m_stored = text; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != m_box || m_box->isReadOnly())
      return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->matches(QKeySequence::Paste))
        return insertHeld(QGuiApplication::clipboard()->text());
      const QString text = key->text();
      if (!text.isEmpty() && text.at(0).isPrint() && length(text) > room())
        return true;
      break;
    }
    case QEvent::InputMethod: {
      auto *input = static_cast<QInputMethodEvent *>(event);
      const QString commit = input->commitString();
      const int fits = std::max(0, room() + static_cast<int>(input->replacementLength()));
      if (length(commit) > fits)
        input->setCommitString(commit.left(fits), input->replacementStart(),
                               input->replacementLength());
      break;
    }
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  // The longest text typing may make: the limit, or the stored value's length when longer.
  int allowance() const { return std::max(m_limit, length(m_stored)); }
  // What typing may add in place of the selection.
  int room() const { return allowance() - length(m_box->text()) + length(m_box->selectedText()); }
  // Inserts as much of text as the limit leaves room for; true: the event is dealt with.
  bool insertHeld(const QString &text) {
    if (length(text) <= room())
      return false;
    m_box->insert(text.left(std::max(0, room())));
    return true;
  }
  void cutBack() {
    const QString text = m_box->text();
    if (length(text) <= allowance())
      return;
    const int cursor = std::min(m_box->cursorPosition(), allowance());
    m_edited = true;
    m_box->setText(text.left(allowance()));
    m_box->setCursorPosition(cursor);
  }

  QLineEdit *m_box;
  int m_limit;
  QString m_stored;
  bool m_edited = false;
};

TypingLimit *limiterOf(const QLineEdit *box) {
  return box ? static_cast<TypingLimit *>(
                   box->findChild<QObject *>(TypingLimit::name(), Qt::FindDirectChildrenOnly))
             : nullptr;
}

// Watches every shown text box of the application for one whose limit cuts stored values.
class BypassWatch : public QObject {
public:
  BypassHandler handler;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && handler)
      if (auto *box = qobject_cast<QLineEdit *>(watched); box && bypasses(box))
        handler(QStringLiteral("The text box ") + box->objectName() + QStringLiteral(" of ") +
                box->window()->objectName() +
                QStringLiteral(" has a length limit of its own, which would cut a stored value "
                               "(plat::ui::limitTypingOnly)."));
    return QObject::eventFilter(watched, event);
  }

private:
  static bool bypasses(const QLineEdit *box) {
    if (box->maxLength() >= kUnlimited || limiterOf(box))
      return false;
    for (const QWidget *up = box->parentWidget(); up; up = up->parentWidget())
      if (qobject_cast<const QComboBox *>(up) || qobject_cast<const QAbstractItemView *>(up))
        return false;
    return true;
  }
};

} // namespace

BypassHandler setBypassHandler(BypassHandler handler) {
  static BypassWatch *watch = nullptr;
  if (!watch) {
    watch = new BypassWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
  }
  return std::exchange(watch->handler, std::move(handler));
}

void limitTypingOnly(QWidget *window) {
  QList<QLineEdit *> boxes = window->findChildren<QLineEdit *>();
  if (auto *self = qobject_cast<QLineEdit *>(window))
    boxes.prepend(self);
  for (QLineEdit *box : boxes) {
    if (limiterOf(box))
      continue;
    // A combo box's own line edit follows the combo box's rules.
    if (qobject_cast<QComboBox *>(box->parentWidget()))
      continue;
    if (box->maxLength() < kUnlimited)
      limitTypingOnly(box, box->maxLength());
  }
}

void limitTypingOnly(QLineEdit *box, int limit) {
  if (TypingLimit *limiter = limiterOf(box))
    limiter->setLimit(limit);
  else
    new TypingLimit(box, limit);
}

bool limitsTypingOnly(const QLineEdit *box) {
  return limiterOf(box) != nullptr;
}

int typingLimit(const QLineEdit *box) {
  const TypingLimit *limiter = limiterOf(box);
  return limiter ? limiter->limit() : -1;
}

void showStored(QLineEdit *box, const QString &value) {
  TypingLimit *limiter = limiterOf(box);
  // A box not made by limitTypingOnly keeps its own limit for typing but not for this value.
  if (!limiter)
    box->setMaxLength(std::max(box->maxLength(), length(value)));
  box->setText(value);
  // A box that holds this text already (typed there by an earlier edit) raises no textChanged:
  // the value loaded is what the box is now compared with, whatever it was before.
  if (limiter)
    limiter->setStored(value);
}

bool isAsStored(const QLineEdit *box) {
  const TypingLimit *limiter = limiterOf(box);
  return limiter && limiter->stored() == box->text();
}

namespace {
// The role holding the stored value of a combo's extra item.
constexpr int kUnlistedRole = Qt::UserRole + 0x5356;
} // namespace

int showStoredChoice(QComboBox *combo, const QString &value,
                     const std::function<bool(const QString &itemText)> &matches) {
  for (int i = combo->count() - 1; i >= 0; --i)
    if (combo->itemData(i, kUnlistedRole).isValid())
      combo->removeItem(i);
  for (int i = 0; i < combo->count(); ++i) {
    if (matches ? matches(combo->itemText(i)) : combo->itemText(i) == value) {
      combo->setCurrentIndex(i);
      return i;
    }
  }
  // A blank stored value (a Null written as a single blank) chooses nothing.
  if (value.trimmed().isEmpty()) {
    combo->setCurrentIndex(-1);
    return -1;
  }
  combo->addItem(value + QStringLiteral(" (not in the list)"));
  const int at = combo->count() - 1;
  combo->setItemData(at, value, kUnlistedRole);
  combo->setItemData(at, QStringLiteral("Stored as it is; not in the list"), Qt::ToolTipRole);
  combo->setCurrentIndex(at);
  return at;
}

bool isUnlistedChoice(const QComboBox *combo) {
  return combo->currentIndex() >= 0 && combo->currentData(kUnlistedRole).isValid();
}

QString choiceValue(const QComboBox *combo) {
  return isUnlistedChoice(combo) ? combo->currentData(kUnlistedRole).toString()
                                 : combo->currentText();
}

NumberCheck checkNumber(QLineEdit *box, int low, int high, const QString &name) {
  const QString text = box->text();
  bool digits = !text.isEmpty();
  for (const QChar c : text)
    digits = digits && c >= u'0' && c <= u'9';
  bool ok = false;
  const int value = text.toInt(&ok);
  if (digits && ok && value >= low && value <= high)
    return NumberCheck::InRange;
  if (text.isEmpty() || !isAsStored(box))
    return NumberCheck::Refused;
  const int answer = msgBox(
      box,
      QStringLiteral("The ") + name + QStringLiteral(" holds ") + text +
          QStringLiteral(" as stored, outside %1 to %2. Keep it as it is?").arg(low).arg(high),
      YesNo | Question);
  if (answer == Yes)
    return NumberCheck::KeepStored;
  box->setFocus();
  box->selectAll();
  return NumberCheck::Declined;
}

QString boxText(const QWidget *box) {
  if (const auto *line = qobject_cast<const QLineEdit *>(box))
    return line->text();
  if (const auto *plain = qobject_cast<const QPlainTextEdit *>(box))
    return plain->toPlainText();
  if (const auto *rich = qobject_cast<const QTextEdit *>(box))
    return rich->toPlainText();
  if (const auto *combo = qobject_cast<const QComboBox *>(box))
    return combo->currentText();
  return {};
}

QChar refusedCharacter(const QString &text, const TextRule &rule) {
  for (const QChar c : text) {
    if ((rule.windows1252 && plat::net::ansiByte(c) < 0) || (rule.ascii && c.unicode() > 0x7f) ||
        rule.forbidden.contains(c))
      return c;
  }
  return {};
}

bool typedTextsSendable(std::initializer_list<NamedBox> boxes, const TextRule &rule) {
  for (const auto &[box, name] : boxes) {
    if (refusedCharacter(boxText(box), rule).isNull())
      continue;
    msgBox(box,
           QStringLiteral("The ") + name +
               QStringLiteral(" holds a character that cannot be stored."),
           Exclamation | OKOnly);
    box->setFocus();
    return false;
  }
  return true;
}

} // namespace plat::ui
