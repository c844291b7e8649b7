// The one rule for boxes filled from storage and for typed texts: a limit restrains typing only,
// a stored number outside its range is put to the user, a typed text is checked with the rule of
// the wire it goes to, and a refusal names the box.

#include "platform/ui/StoredValues.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;

class StoredValues : public ::testing::Test {
protected:
  void SetUp() override {
    MsgBoxRecorder::clear();
    auto *layout = new QVBoxLayout(&window);
    box = new QLineEdit(&window);
    box->setObjectName(QStringLiteral("box"));
    box->setMaxLength(5);
    other = new QLineEdit(&window);
    other->setObjectName(QStringLiteral("other"));
    free = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    layout->addWidget(free);
    plat::ui::limitTypingOnly(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void focus(QLineEdit *target) {
    target->setFocus();
    QApplication::processEvents();
  }

  QDialog window;
  QLineEdit *box = nullptr;
  QLineEdit *other = nullptr;
  QLineEdit *free = nullptr;
};

TEST_F(StoredValues, TheWindowsLimitedBoxesAreFoundAndTheOthersLeftAlone) {
  EXPECT_TRUE(plat::ui::limitsTypingOnly(box));
  EXPECT_EQ(plat::ui::typingLimit(box), 5);
  EXPECT_FALSE(plat::ui::limitsTypingOnly(other));
  EXPECT_EQ(plat::ui::typingLimit(other), -1);
}

TEST_F(StoredValues, AStoredValueShowsWholeAndTypingNeverLengthensIt) {
  box->setText(QStringLiteral("1234567890"));
  EXPECT_EQ(box->text(), QStringLiteral("1234567890"));
  EXPECT_TRUE(plat::ui::isAsStored(box));
  // Loaded while the user works in the box, too.
  focus(box);
  plat::ui::showStored(box, QStringLiteral("abcdefghijkl"));
  EXPECT_EQ(box->text(), QStringLiteral("abcdefghijkl"));
  box->end(false);
  QTest::keyClicks(box, QStringLiteral("mn"));
  EXPECT_EQ(box->text(), QStringLiteral("abcdefghijkl"));
  EXPECT_TRUE(plat::ui::isAsStored(box));
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), QStringLiteral("abcdefghijk"));
  EXPECT_FALSE(plat::ui::isAsStored(box));
  // What the user shortened may grow back to the stored length, no further.
  QTest::keyClicks(box, QStringLiteral("xy"));
  EXPECT_EQ(box->text(), QStringLiteral("abcdefghijkx"));
  // A short value: the box's own limit.
  box->clear();
  QTest::keyClicks(box, QStringLiteral("1234567"));
  EXPECT_EQ(box->text(), QStringLiteral("12345"));
  // A paste and an input method's text are held to the limit as typing is.
  box->clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("abcdefgh"));
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box->text(), QStringLiteral("abcde"));
  box->clear();
  QInputMethodEvent input;
  input.setCommitString(QStringLiteral("\u0141\u00f3d\u017a\u0107\u0119\u0144"));
  QApplication::sendEvent(box, &input);
  EXPECT_EQ(box->text(), QStringLiteral("\u0141\u00f3d\u017a\u0107"));
  // Away from the box, the program's longer text is not cut either.
  focus(other);
  box->setText(QStringLiteral("0123456789"));
  EXPECT_EQ(box->text(), QStringLiteral("0123456789"));
}

// A box reused for another edit: loaded with the text the user typed in the last one, that text
// is what the box is compared with, and typing back the value of the edit before counts as a
// change (before, the box still compared with the older value and took it for unchanged).
TEST_F(StoredValues, ABoxLoadedWithTheTextTypedInItComparesWithThatText) {
  plat::ui::showStored(box, QStringLiteral("ALICE"));
  focus(box);
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("EDDY"));
  EXPECT_FALSE(plat::ui::isAsStored(box));
  plat::ui::showStored(box, QStringLiteral("EDDY"));
  EXPECT_TRUE(plat::ui::isAsStored(box));
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("ALICE"));
  EXPECT_FALSE(plat::ui::isAsStored(box)) << "ALICE typed over EDDY as loaded";
  // Loaded back as it was: unchanged again.
  plat::ui::showStored(box, QStringLiteral("ALICE"));
  EXPECT_TRUE(plat::ui::isAsStored(box));
}

TEST_F(StoredValues, AStoredNumberOutsideItsRangeIsPutToTheUser) {
  struct Case {
    const char *stored;
    const char *typed; // null: no edit
    int answer;
    plat::ui::NumberCheck expected;
    int boxes;
  };
  const Case cases[] = {
      {"5", nullptr, plat::ui::Yes, plat::ui::NumberCheck::InRange, 0},
      {"12", nullptr, plat::ui::Yes, plat::ui::NumberCheck::KeepStored, 1},
      {"12", nullptr, plat::ui::No, plat::ui::NumberCheck::Declined, 1},
      {"0", nullptr, plat::ui::Yes, plat::ui::NumberCheck::KeepStored, 1},
      // Typed: the caller's own refusal, no question.
      {"5", "12", plat::ui::Yes, plat::ui::NumberCheck::Refused, 0},
      {"5", "x", plat::ui::Yes, plat::ui::NumberCheck::Refused, 0},
      {"", nullptr, plat::ui::Yes, plat::ui::NumberCheck::Refused, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored + std::string(" / ") + (c.typed ? c.typed : "-"));
    MsgBoxRecorder::clear();
    focus(other);
    box->setText(QLatin1String(c.stored));
    if (c.typed) {
      focus(box);
      box->selectAll();
      QTest::keyClicks(box, QLatin1String(c.typed));
    }
    MsgBoxRecorder::answerNext(c.answer);
    EXPECT_EQ(plat::ui::checkNumber(box, 1, 9, QStringLiteral("Maximum Attempts")), c.expected);
    ASSERT_EQ(MsgBoxRecorder::texts().size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(MsgBoxRecorder::texts()[0],
                QStringLiteral("The Maximum Attempts holds ") + QLatin1String(c.stored) +
                    QStringLiteral(" as stored, outside 1 to 9. Keep it as it is?"));
    }
  }
}

TEST_F(StoredValues, ATypedTextIsCheckedWithTheRuleOfItsWireAndTheRefusalNamesTheBox) {
  QPlainTextEdit note;
  const plat::ui::TextRule separator{true, QStringLiteral("\u00b6")};
  struct Case {
    QString text;
    bool windows1252;
    bool withSeparator;
  };
  const Case cases[] = {
      {QStringLiteral("Caf\u00e9 \u20ac 5"), true, true},
      {QStringLiteral("\u0141\u00f3d\u017a"), false, false},
      {QStringLiteral("a\u00b6b"), true, false},
      {QStringLiteral("\U0001F600"), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    for (bool plain : {false, true}) {
      MsgBoxRecorder::clear();
      QWidget *target = plain ? static_cast<QWidget *>(&note) : other;
      if (plain)
        note.setPlainText(c.text);
      else
        other->setText(c.text);
      EXPECT_EQ(plat::ui::typedTextsSendable(
                    {{free, QStringLiteral("first")}, {target, QStringLiteral("reply")}}),
                c.windows1252);
      EXPECT_EQ(plat::ui::typedTextsSendable({{target, QStringLiteral("reply")}}, separator),
                c.withSeparator);
      if (!c.withSeparator) {
        EXPECT_EQ(MsgBoxRecorder::texts().last(),
                  QStringLiteral("The reply holds a character that cannot be stored."));
      }
    }
  }
}

// A shown box with a limit of its own is reported: the rule notices a window that bypasses it.
TEST(StoredValuesWatch, AShownBoxWithALimitOfItsOwnIsReported) {
  QStringList reports;
  const plat::ui::BypassHandler before =
      plat::ui::setBypassHandler([&reports](const QString &report) { reports << report; });
  QDialog window;
  window.setObjectName(QStringLiteral("dlgSample"));
  auto *layout = new QVBoxLayout(&window);
  auto *cutting = new QLineEdit(&window);
  cutting->setObjectName(QStringLiteral("txtCutting"));
  cutting->setMaxLength(8);
  auto *kept = new QLineEdit(&window);
  kept->setMaxLength(8);
  plat::ui::limitTypingOnly(kept, 8);
  layout->addWidget(cutting);
  layout->addWidget(kept);
  layout->addWidget(new QLineEdit(&window));
  window.show();
  QApplication::processEvents();
  plat::ui::setBypassHandler(before);
  EXPECT_EQ(reports, QStringList{QStringLiteral(
                         "The text box txtCutting of dlgSample has a length limit of its own, "
                         "which would cut a stored value (plat::ui::limitTypingOnly).")});
}

} // namespace
