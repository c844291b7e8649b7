#include "platform/ui/MsgBox.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace plat::ui;

class MsgBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    MsgBoxRecorder::clear();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TLX"));
  }
  void TearDown() override { MsgBoxRecorder::clear(); }
};

TEST_F(MsgBoxTest, ScriptedAnswersAreUsedInOrder) {
  MsgBoxRecorder::answerNext(No);
  MsgBoxRecorder::answerNext(Cancel);
  EXPECT_EQ(
      msgBox(NoWindow{}, QStringLiteral("Delete?"), YesNo | Question, QStringLiteral("Confirm")),
      No);
  EXPECT_EQ(msgBox(NoWindow{}, QStringLiteral("Save?"), YesNoCancel), Cancel);
  EXPECT_EQ(msgBox(NoWindow{}, QStringLiteral("Done.")), OK); // nothing left in the script

  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].text, QStringLiteral("Delete?"));
  EXPECT_EQ(shown[0].title, QStringLiteral("Confirm"));
  EXPECT_EQ(shown[0].flags, YesNo | Question);
  EXPECT_EQ(shown[2].text, QStringLiteral("Done."));
}

TEST_F(MsgBoxTest, UnscriptedBoxAnswersItsDefaultButton) {
  const struct {
    int flags;
    int expected;
  } cases[] = {
      {OKOnly, OK},
      {OKCancel, OK},
      {OKCancel | DefaultButton2, Cancel},
      {YesNo | Information | DefaultButton2, No},
      {YesNoCancel | DefaultButton3, Cancel},
      {AbortRetryIgnore | DefaultButton2, Retry},
      {RetryCancel | Critical, Retry},
      {YesNo | DefaultButton3, Yes}, // no third button: the first one
  };
  for (const auto &c : cases)
    EXPECT_EQ(msgBox(NoWindow{}, QStringLiteral("?"), c.flags), c.expected) << c.flags;
}

TEST_F(MsgBoxTest, TitleDefaultsToTheProgramTitle) {
  msgBox(NoWindow{}, QStringLiteral("TLX Already Running.\r\nProgram Terminating...."),
         OKOnly | Critical);
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("TLX"));
  MsgBoxRecorder::clear();
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}
