// The progress window and the attach-text window (the About box: test_frmMain.cpp).
#include "message_player/frmAttachText.h"
#include "message_player/frmProgress.h"
#include "tests/message_player/PlayerTestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zrk;

// SetFileSize(1000) makes 1000 the top of the bar, so 5000 reads back as 1000 and -3 as 0. Before
// ShowCancel, Escape emits no ProgressCancel. After it, Escape and the Cancel button emit one
// each, which gives the count of 2, and neither of them hides the window.
TEST(Progress, BarIsClampedAndEscapeCancelsOnlyWhileCancelShows) {
  frmProgress progress;
  progress.setWindowTitle(QStringLiteral("Sending..."));
  progress.SetCaption(QStringLiteral("Sending..."));
  progress.show();
  QSignalSpy cancels(&progress, &frmProgress::ProgressCancel);
  progress.SetFileSize(1000);
  progress.SetProgress(400);
  EXPECT_EQ(progress.ProgressBar->value(), 400);
  progress.SetProgress(5000);
  EXPECT_EQ(progress.ProgressBar->value(), 1000);
  progress.SetProgress(-3);
  EXPECT_EQ(progress.ProgressBar->value(), 0);
  QTest::keyClick(&progress, Qt::Key_Escape);
  EXPECT_EQ(cancels.size(), 0);
  progress.ShowCancel();
  zrktest::picture(&progress, QStringLiteral("frmProgress"));
  QTest::keyClick(&progress, Qt::Key_Escape);
  progress.cmdCancel->click();
  EXPECT_EQ(cancels.size(), 2);
  EXPECT_TRUE(progress.isVisible());
  // SetCaption changes only the label text, so the window title set before show stays as it was.
  progress.SetCaption(QStringLiteral("Preparing"));
  EXPECT_EQ(progress.lblCaption->text(), QStringLiteral("Preparing"));
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("Sending..."));
}

// frmAttachText is given the QString by reference and writes its result back into it.
TEST(AttachText, ButtonsSetTheText) {
  struct Case {
    QString prefilled;
    int button;
    QString typed;
    QString result;
  };
  const QString date = QStringLiteral("The original message was received: today");
  // Button 0 gives the prefilled text, a CRLF and then the typed text. Button 1 gives an empty
  // string even when text was prefilled. Button 2 gives %CANCEL% whatever was typed. With nothing
  // prefilled and nothing typed, button 0 gives an empty string.
  const Case cases[] = {
      {date, 0, QStringLiteral("See below"), date + QStringLiteral("\r\nSee below")},
      {date, 1, QString(), QString()},
      {QString(), 2, QStringLiteral("x"), QStringLiteral("%CANCEL%")},
      {QString(), 0, QString(), QString()},
  };
  for (const Case &c : cases) {
    QString text = c.prefilled;
    frmAttachText window(text);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Attach Text to Message"));
    window.show();
    window.txtAttach->insertPlainText(c.typed);
    // Only the first case is pictured: button 0 with the prefilled line showing.
    if (c.button == 0 && c.prefilled == date)
      zrktest::picture(&window, QStringLiteral("frmAttachText"));
    window.cmdBtn[c.button]->click();
    EXPECT_EQ(text, c.result) << c.button;
    EXPECT_FALSE(window.isVisible());
  }
  // Closed by its close box: the prefilled text with its line end.
  QString text = date;
  {
    // The window is destroyed at the end of the block, so the check below sees what closing it
    // left in text.
    frmAttachText window(text);
    window.show();
    window.close();
  }
  EXPECT_EQ(text, date + QStringLiteral("\r\n"));
}

} // namespace
