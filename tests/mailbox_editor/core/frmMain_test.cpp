/*
 * Drives the main mailbox editor window through its buttons, menus and synthetic mouse events, and
 * checks captions, visibility, busy state, message boxes and what closing leaves on disk. The
 * fixture swaps frmMain's static UserCommands and AdminCommands tables for empty ones. Each test
 * then installs its own loader and dialog lambdas, which record what they saw; a loader runs
 * before its dialog, and a false loader keeps the dialog closed. Message boxes go to
 * MsgBoxRecorder instead of the screen, and modal windows are answered through tlxtest::onModal.
 * The last test draws each core window offscreen into a picture file.
 */
#include "mailbox_editor/core/frmAbout.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/frmSplash.h"
#include "mailbox_editor/core/frmWizard.h"
#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/fs/Folders.h"
#include "platform/ui/MsgBox.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using namespace tlx;

class MainWindow : public tlxtest::TlxFixture {
protected:
  void SetUp() override {
    TlxFixture::SetUp();
    // The tables are static and outlive each test, and the lambdas put in them capture test locals
    // by reference, so they are saved here and put back in TearDown.
    savedUserCommands = frmMain::UserCommands;
    savedAdminCommands = frmMain::AdminCommands;
    // The entries run what each test gives them, nothing of the real loaders.
    frmMain::UserCommands = {};
    frmMain::AdminCommands = {};
    // Globals are reset first and the mailbox and names set after, which gives the frame caption "
    // JOHN SMITH - 101 " that CaptionsAndMenus checks.
    InitializeGlobals();
    gstrMailbox = QStringLiteral("101");
    gstrFirstName = QStringLiteral("JOHN");
    gstrLastName = QStringLiteral("SMITH");
    // Clears boxes recorded by earlier tests, so shown() counts only this test's boxes.
    MsgBoxRecorder::clear();
  }
  void TearDown() override {
    // The window is destroyed here, before the tables are restored and before TlxFixture::TearDown
    // runs.
    main.reset();
    frmMain::UserCommands = savedUserCommands;
    frmMain::AdminCommands = savedAdminCommands;
    TlxFixture::TearDown();
  }
  // The window reads both flags when it is built, so they must be set before make_unique: the
  // email reader flag governs entry 4, and the administrator flag governs the Administrator menu.
  frmMain &open(bool emailReader, bool administrator) {
    gbEmailReader = emailReader;
    gbAdministrator = administrator;
    main = std::make_unique<frmMain>();
    main->show();
    return *main;
  }
  // Sends one move at (5, 5), in the widget's own coordinates, straight to the widget, so no real
  // cursor is needed.
  static void hover(QWidget *widget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  // The hover look is bold and underlined together; either one alone does not count.
  static bool looksHovered(const QPushButton *button) {
    return button->font().bold() && button->font().underline();
  }

  std::unique_ptr<frmMain> main;
  std::array<frmMain::MainCommand, frmMain::kUserCommands> savedUserCommands;
  std::array<frmMain::MainCommand, frmMain::kAdminCommands> savedAdminCommands;
};

TEST_F(MainWindow, CaptionsAndMenus) {
  frmMain &w = open(true, false);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Torlix Editor"));
  EXPECT_EQ(w.Frame3->title(), QStringLiteral(" JOHN SMITH - 101 "));
  // Captions keep their mnemonics: && is a literal ampersand and a single & marks the shortcut
  // letter.
  const char *captions[] = {"Name && &Password",       "Signatures && &Greetings",
                            "&Notification Settings",  "&Locator Numbers",
                            "&E-mail Reader Settings", "E&xit"};
  for (std::size_t i = 0; i < w.Command2.size(); ++i)
    EXPECT_EQ(w.Command2[i]->text(), QString::fromLatin1(captions[i]));
  EXPECT_EQ(w.Command2[1]->toolTip(), QStringLiteral("Record Greetings and Signature"));
  EXPECT_EQ(w.mnuUser[2]->text(), QStringLiteral("&Notification Settings"));
  EXPECT_EQ(w.mnuAdmin[1]->text(), QStringLiteral("&Subscriber List"));
  EXPECT_FALSE(w.mnuAdministratorMenu->menuAction()->isVisible());
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  EXPECT_EQ(w.mnuHelpMenu->actions(), QList<QAction *>{w.mnuAbout})
      << "there is no help viewer: the About box alone";
}

TEST_F(MainWindow, NoEmailReaderMeansNoEmailEntry) {
  frmMain &w = open(false, false);
  EXPECT_FALSE(w.Command2[4]->isVisible());
  EXPECT_FALSE(w.mnuUser[4]->isVisible());
  // Entry 3's loader returns false, so the command ends at once. Ending the busy state must not
  // bring the hidden entry 4 back, and it stays hidden and disabled.
  frmMain::UserCommands[3].loader = [](frmMain &) { return false; };
  w.Command2[3]->click();
  EXPECT_FALSE(w.Command2[4]->isVisible());
  EXPECT_FALSE(w.Command2[4]->isEnabled());
  EXPECT_FALSE(w.mnuUser[4]->isVisible());
}

TEST_F(MainWindow, BusyWhileACommandRuns) {
  frmMain &w = open(false, true);
  EXPECT_TRUE(w.mnuAdministratorMenu->menuAction()->isVisible());
  EXPECT_TRUE(w.mnuAdministratorMenu->menuAction()->isEnabled());
  bool checked = false;
  bool dialogShown = false;
  // Inside the loader the window reports Busy and keeps the Administrator menu visible but greyed.
  // Exit and every button are disabled.
  frmMain::UserCommands[2].loader = [&](frmMain &m) {
    checked = true;
    EXPECT_TRUE(m.Busy());
    EXPECT_TRUE(m.mnuAdministratorMenu->menuAction()->isVisible());
    EXPECT_FALSE(m.mnuAdministratorMenu->menuAction()->isEnabled());
    EXPECT_FALSE(m.mnuExit->isEnabled());
    for (QPushButton *button : m.Command2)
      EXPECT_FALSE(button->isEnabled());
    // The close box is refused while the loader fetches.
    m.windowHandle()->close();
    EXPECT_TRUE(m.isVisible());
    return false;
  };
  frmMain::UserCommands[2].dialog = [&](frmMain &) { dialogShown = true; };
  w.mnuUser[2]->trigger();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(dialogShown) << "a loader that fails opens no dialog";
  EXPECT_FALSE(w.Busy());
  EXPECT_TRUE(w.isVisible());
  // Buttons 0 to 3 come back enabled. Button 4 stays off because the email reader flag was false
  // when the window opened.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(w.Command2[i]->isEnabled()) << i;
  EXPECT_FALSE(w.Command2[4]->isEnabled()) << "states come back as they were";
  EXPECT_TRUE(w.mnuAdministratorMenu->menuAction()->isEnabled());
}

TEST_F(MainWindow, DialogsFollowTheirLoaders) {
  frmMain &w = open(true, true);
  QStringList order;
  // A command is a loader and dialog pair. The order list proves that each dialog runs after its
  // own loader, and only once the loader returns true.
  frmMain::UserCommands[1] = {[&](frmMain &) {
                                order << QStringLiteral("DSGetGreetings");
                                return true;
                              },
                              [&](frmMain &) { order << QStringLiteral("dlgEditGreetings"); }};
  // Entry 0 has no loader, yet its dialog still runs. With both names blank, the caption becomes "
  // Mailbox 101 ".
  frmMain::UserCommands[0].dialog = [&](frmMain &) {
    order << QStringLiteral("dlgEditName");
    gstrFirstName = QStringLiteral(" ");
    gstrLastName = QStringLiteral(" ");
  };
  frmMain::AdminCommands[1] = {[&](frmMain &) {
                                 order << QStringLiteral("DSGetSubscribers");
                                 return true;
                               },
                               [&](frmMain &) {
                                 order << QStringLiteral("dlgEditSubscribers");
                                 // With first name ADA and the last name still blank, the caption
                                 // becomes " ADA - 101 ", so the blank part is left out.
                                 gstrFirstName = QStringLiteral("ADA");
                               }};
  w.Command2[1]->click();
  w.Command2[0]->click();
  EXPECT_EQ(w.Frame3->title(), QStringLiteral(" Mailbox 101 "));
  w.mnuAdmin[1]->trigger();
  EXPECT_EQ(w.Frame3->title(), QStringLiteral(" ADA - 101 "));
  EXPECT_EQ(order,
            (QStringList{QStringLiteral("DSGetGreetings"), QStringLiteral("dlgEditGreetings"),
                         QStringLiteral("dlgEditName"), QStringLiteral("DSGetSubscribers"),
                         QStringLiteral("dlgEditSubscribers")}));
  // None of these commands may show a message box.
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

TEST_F(MainWindow, ACommandThatFailsLeavesTheWindowIdle) {
  frmMain &w = open(true, false);
  // The loader throws instead of returning. The exception goes no further, the window is idle
  // again and no box is shown.
  frmMain::UserCommands[3] = {
      [](frmMain &) -> bool { throw std::runtime_error("dropped connection"); }, [](frmMain &) {}};
  w.Command2[3]->click();
  EXPECT_FALSE(w.Busy());
  EXPECT_TRUE(w.Command2[3]->isEnabled());
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

// An entry whose window is not in the program says so, and fetches nothing for it.
TEST_F(MainWindow, AnEntryWithoutItsWindowSaysSo) {
  frmMain &w = open(true, true);
  int loads = 0;
  const auto countLoad = [&](frmMain &) {
    ++loads;
    return true;
  };
  // Only loaders are installed. The dialogs stay empty from SetUp, and that is what makes these
  // entries count as missing.
  frmMain::UserCommands[4].loader = countLoad;
  frmMain::AdminCommands[0].loader = countLoad;
  frmMain::AdminCommands[1].loader = countLoad;
  const struct {
    std::function<void()> run;
    const char *text;
  } cases[] = {
      {[&] { w.Command2[4]->click(); },
       "The E-mail Reader Settings window is not available in this build of TLX."},
      {[&] { w.mnuUser[4]->trigger(); },
       "The E-mail Reader Settings window is not available in this build of TLX."},
      {[&] { w.mnuAdmin[0]->trigger(); },
       "The Email Master List window is not available in this build of TLX."},
      {[&] { w.mnuAdmin[1]->trigger(); },
       "The Subscriber List window is not available in this build of TLX."},
  };
  // Each case clears the recorder, so exactly one Information box per trigger can be asserted.
  for (const auto &c : cases) {
    MsgBoxRecorder::clear();
    c.run();
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1) << c.text;
    EXPECT_EQ(MsgBoxRecorder::shown()[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(MsgBoxRecorder::shown()[0].flags, plat::ui::Information);
    EXPECT_FALSE(w.Busy());
  }
  // The missing window is detected before the loader would run, so no case fetched anything.
  EXPECT_EQ(loads, 0);

  // Registered, the entry loads and opens its window.
  bool shown = false;
  // RegisterMainDialog fills the dialog for one entry only, and EmailMasterList stays
  // unregistered.
  RegisterMainDialog(MainEntry::SubscriberList, [&](frmMain &) { shown = true; });
  EXPECT_TRUE(HasMainDialog(MainEntry::SubscriberList));
  EXPECT_FALSE(HasMainDialog(MainEntry::EmailMasterList));
  MsgBoxRecorder::clear();
  w.mnuAdmin[1]->trigger();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

TEST_F(MainWindow, InvalidEntries) {
  frmMain &w = open(true, false);
  // Indexes past the end of each table go straight to the click handlers. Each one yields a single
  // box and the window stays open; the flags are checked on the first box only.
  w.Command2_Click(9);
  w.mnuUser_Click(5);
  w.mnuAdmin_Click(2);
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].text, QStringLiteral("Invalid button click."));
  EXPECT_EQ(shown[1].text, QStringLiteral("Invalid menu selection."));
  EXPECT_EQ(shown[2].text, QStringLiteral("Invalid menu selection."));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Exclamation);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, HoverLook) {
  frmMain &w = open(false, false);
  // Hovering a button moves the look onto it and takes it off the button hovered before.
  hover(w.Command2[1]);
  EXPECT_TRUE(looksHovered(w.Command2[1]));
  hover(w.Command2[3]);
  EXPECT_FALSE(looksHovered(w.Command2[1]));
  EXPECT_TRUE(looksHovered(w.Command2[3]));
  hover(w.Command2[4]); // disabled: nothing changes
  EXPECT_TRUE(looksHovered(w.Command2[3]));
  EXPECT_FALSE(looksHovered(w.Command2[4]));
  // A move over the frame, outside every button, clears the look from all of them.
  hover(w.Frame3);
  for (QPushButton *button : w.Command2)
    EXPECT_FALSE(looksHovered(button));
}

TEST_F(MainWindow, ClosingCleansUpAndKeepsThePlace) {
  // Exit must remove the first five names, while 102.GRS, which has another mailbox number, must
  // stay.
  const QStringList names = {QStringLiteral("101.SIG"),     QStringLiteral("101.sig.wav"),
                             QStringLiteral("101.GR1"),     QStringLiteral("101.GDT.wav"),
                             QStringLiteral("tlxdata.mdb"), QStringLiteral("102.GRS")};
  for (const QString &name : names) {
    QFile file(gstrAppPath + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  frmMain &w = open(true, false);
  w.move(30, 45);
  // Exit hides the window, deletes the files, clears gobjAudioTools and stores the position.
  w.Command2[5]->click();
  EXPECT_FALSE(w.isVisible());
  for (const QString &name : names.mid(0, 5))
    EXPECT_FALSE(QFile::exists(gstrAppPath + name)) << name.toStdString();
  EXPECT_TRUE(QFile::exists(gstrAppPath + QStringLiteral("102.GRS")));
  QFile::remove(gstrAppPath + QStringLiteral("102.GRS"));
  EXPECT_EQ(gobjAudioTools, nullptr);
  // The stored position is 15 times the pixel position: 30 gives 450 and 45 gives 675.
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Main Left")), QStringLiteral("450"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Main Top")), QStringLiteral("675"));

  // A new window reads the stored values back and lands at (30, 45) again.
  frmMain again;
  EXPECT_EQ(again.pos(), QPoint(30, 45));
}

TEST_F(MainWindow, AboutBox) {
  frmMain &w = open(true, false);
  bool checked = false;
  // The callback runs while frmAbout is open modally, before trigger() returns. Clicking OK closes
  // the box so that the trigger can return.
  tlxtest::onModal(QStringLiteral("frmAbout"), [&checked](QWidget *box) {
    checked = true;
    auto *about = qobject_cast<frmAbout *>(box);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About TLX - Torlix Editor"));
    EXPECT_EQ(about->lblTitle->text(), QStringLiteral("Torlix Editor : TLX"));
    EXPECT_EQ(about->lblVersion->text(), QStringLiteral("Build ") + BuildNumber());
    about->cmdSysInfo->click();
    about->cmdOK->click();
  });
  w.mnuAbout->trigger();
  EXPECT_TRUE(checked);
  // The only box comes from the system information button.
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly);
}

// Every window of the core, drawn offscreen, as a picture beside the build.
TEST_F(MainWindow, WindowsRenderToPictures) {
  frmSplash splash;
  frmWizard wizard;
  frmLogin login;
  frmAbout about;
  frmMain &w = open(true, true);
  const std::pair<QWidget *, const char *> windows[] = {{&splash, "frmSplash"},
                                                        {&wizard, "frmWizard"},
                                                        {&login, "frmLogin"},
                                                        {&about, "frmAbout"},
                                                        {&w, "frmMain"}};
  for (const auto &[window, name] : windows) {
    window->show();
    // Lets each window lay itself out and paint before grab() reads its pixels.
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    EXPECT_FALSE(picture.isNull()) << name;
    // A width over 100 rules out an empty or collapsed window.
    EXPECT_GT(picture.width(), 100) << name;
    const QString path = tlxtest::pictureFolder() + QLatin1Char('/') + QString::fromLatin1(name) +
                         QStringLiteral(".png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    window->hide();
  }
  EXPECT_EQ(wizard.lblStep[3]->text(), QStringLiteral("3. Select 'Next' below to continue."));
  EXPECT_EQ(splash.lblVersion->text(), QStringLiteral("Build: ") + BuildNumber());
}

} // namespace
