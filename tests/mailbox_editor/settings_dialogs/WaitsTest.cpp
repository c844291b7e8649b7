// TLX's waits on the data service x what a user does meanwhile (the window closed as a window
// manager does it, the same command again, a message box from a self-closing window), against a
// data service silent from the wait's step on: Done of the greetings dialog uploading a new
// greeting, Done of the name-and-password dialog, and a loader the main window starts. No crash,
// the step once on the wire, the recording and the edits kept, and the command goes through once
// the server behaves.

#include "DialogDriver.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;
using suite::test::WaitAction;

using dialogs_test::contents;

class TlxWaits : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    gbSoundDevice = true;
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    gbSoundDevice = false;
    DialogTest::TearDown();
  }
  QString serverFile(const QString &name) const {
    return server.filesRoot() + QStringLiteral("/messages/1/0/") + name;
  }

  QStatusBar status;
  QProgressBar progress;
};

TEST_F(TlxWaits, DoneSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    {
      // The server's greeting is one no recording matches, not the last case's: recordings of
      // silence of the same length are the same bytes, and Done would find them stored already.
      QFile earlier(serverFile(QStringLiteral("101.GRS")));
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write(QByteArray("an earlier greeting, before ") +
                    suite::test::waitActionName(action));
    }
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    });
    dlg.btnRecord->click();
    ASSERT_TRUE(gRecFiles[10].Changed);
    const QString local = gstrAppPath + gRecFiles[10].FileName;
    const QByteArray recorded = contents(local);
    ASSERT_FALSE(recorded.isEmpty());
    dlg.activateWindow();
    ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == &dlg; }, 5000));

    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("STOR"));
    const auto acted =
        suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR"), action,
                                 &dlg, [&] { dlg.btnDone->click(); });
    dlg.btnDone->click();
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    EXPECT_EQ(contents(local), recorded) << "the recording is still on disk";
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), serverBefore);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for Done";
      EXPECT_FALSE(dlg.isVisible()) << "and is carried out after it";
      continue;
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*acted->answered);
    }
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnDone->isEnabled());
    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), recorded);
  }
}

// Play of the greetings dialog downloads the greeting first, against a data service silent from
// RETR. Meanwhile Play again, Record (which would record over the download's file) and Done
// (which would upload it) are refused, and a close cuts the download short (the window goes
// within a second, with no box). Once the server behaves, a recording kept after the wait is
// what Done uploads.
TEST_F(TlxWaits, GreetingPlayKeepsTheWindowsOtherCommandsOffItsDownload) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const struct {
    const char *name;
    WaitAction action;
    const char *button; // pressed during the wait
  } rows[] = {
      {"Play again", WaitAction::Again, "btnPlay"},
      {"Record", WaitAction::Other, "btnRecord"},
      {"Done", WaitAction::Other, "btnDone"},
      {"window closed", WaitAction::Close, nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QString local = gstrAppPath + gRecFiles[10].FileName;
    QFile::remove(local); // Play has to download it
    const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    ASSERT_TRUE(dlg.btnPlay->isEnabled());
    dlg.activateWindow();

    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("RETR"));
    bool enabledMeanwhile = false;
    bool modalMeanwhile = false;
    QPointer<QPushButton> pressed =
        row.button != nullptr ? dlg.findChild<QPushButton *>(QString::fromLatin1(row.button))
                              : nullptr;
    const auto acted = suite::test::actWhenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("RETR"), row.action, &dlg, [&] {
          enabledMeanwhile = pressed->isEnabled();
          QTest::mouseClick(pressed, Qt::LeftButton); // as the user clicks it
          modalMeanwhile = QApplication::activeModalWidget() != nullptr;
          pressed->click(); // and as a shortcut would
        });
    dlg.btnPlay->click();
    const qint64 sinceClose = acted->closedAt.isValid() ? acted->closedAt.elapsed() : -1;
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")), 1)
        << "one download";
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 0)
        << "nothing uploaded";
    EXPECT_FALSE(gRecFiles[10].Changed) << "nothing recorded over the download";
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), serverBefore);
    if (row.action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose);
      EXPECT_GE(sinceClose, 0);
      EXPECT_LT(sinceClose, 1000) << "the close cuts the download short";
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
      continue;
    }
    EXPECT_FALSE(enabledMeanwhile) << "refused while the download runs";
    EXPECT_FALSE(modalMeanwhile);
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnRecord->isEnabled()) << "usable again after the wait";
    EXPECT_TRUE(dlg.btnDone->isEnabled());

    // Once the server behaves: a new recording kept, and Done uploads that one.
    MsgBoxRecorder::clear();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    });
    dlg.btnRecord->click();
    ASSERT_TRUE(gRecFiles[10].Changed);
    const QByteArray recorded = contents(local);
    ASSERT_FALSE(recorded.isEmpty());
    dlg.btnDone->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << boxes().join('|').toStdString();
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), recorded);
  }
}

// The name-and-password dialog's Done and a loader the main window starts (Greetings), against a
// data service silent from their step on: no crash, the step once on the wire, the user's edit
// still in the dialog, and the same command goes through once the server behaves.
TEST_F(TlxWaits, NameDoneAndAMainWindowLoaderSurviveWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const auto savedCommands = frmMain::UserCommands;
  AddSettingsDialogs();
  gbEmailReader = false;
  gbAdministrator = false;
  const struct {
    const char *name;
    const char *step; // the step the simulator falls silent at
    bool loader;      // Greetings from the main window, else Done of the name dialog
  } waits[] = {{"name and password, Done", "DCMD SQL", false},
               {"main window, Greetings loader", "LIST", true}};
  for (const auto &wait : waits) {
    for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
      SCOPED_TRACE(std::string(wait.name) + ", " + suite::test::waitActionName(action));
      MsgBoxRecorder::clear();
      // A name of its own per row, so that each row's OK has something to send.
      const QString surname = QStringLiteral("Smyth") + QChar(u'a' + static_cast<int>(action));
      // What the user does; the name dialog runs it once it is up, as its exec() loads it.
      const auto run = [&](QWidget *window, QPushButton *command, QLineEdit *lastName) {
        window->activateWindow();
        ASSERT_TRUE(
            plat::ui::waitFor([&] { return QApplication::activeWindow() == window; }, 5000));
        if (lastName != nullptr) {
          lastName->selectAll();
          QTest::keyClicks(lastName, surname);
        }

        server.clearTranscript();
        server.setSilentFrom(QString::fromLatin1(wait.step));
        const auto acted =
            suite::test::actWhenSeen(server, QStringLiteral("ftp"), QString::fromLatin1(wait.step),
                                     action, window, [command] { command->click(); });
        command->click();
        plat::ui::pause(300);
        server.clearFaults();

        ASSERT_TRUE(acted->fired);
        EXPECT_EQ(
            suite::test::linesSeen(server, QStringLiteral("ftp"), QString::fromLatin1(wait.step)),
            1)
            << server.transcriptText().join('\n').toStdString();
        if (action == WaitAction::Close) {
          EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the wait";
          EXPECT_TRUE(plat::ui::waitFor([&] { return !window->isVisible(); }, 5000))
              << "and is carried out after it";
          return;
        }
        if (action == WaitAction::Box) {
          EXPECT_TRUE(*acted->answered);
        }
        // Usable: the same command goes through once the server behaves.
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(command->isEnabled());
        MsgBoxRecorder::clear();
        if (wait.loader) {
          bool opened = false;
          dialogs_test::onModal(QStringLiteral("dlgEditGreetings"), [&opened](QWidget *w) {
            opened = true;
            dialogs_test::click(w, QStringLiteral("btnCancel"));
          });
          command->click();
          EXPECT_TRUE(opened);
        } else {
          // Typed names go in capitals at OK.
          EXPECT_EQ(lastName->text().toUpper(), surname.toUpper()) << "the edit is kept";
          command->click();
          EXPECT_FALSE(window->isVisible());
          EXPECT_EQ(serverRow(QStringLiteral("SELECT LASTNAME FROM MBXEXT WHERE MAILBOX = '101'"))
                        .value(QStringLiteral("LASTNAME"))
                        .toString(),
                    surname.toUpper());
        }
        EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
      };
      if (wait.loader) {
        frmMain main;
        main.show();
        run(&main, main.Command2[1], nullptr);
      } else {
        dlgEditName dlg;
        dialogs_test::onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
          run(w, w->findChild<QPushButton *>(QStringLiteral("OKButton")),
              w->findChild<QLineEdit *>(QStringLiteral("txtLastName")));
          if (w->isVisible())
            dialogs_test::click(w, QStringLiteral("CancelButton"));
        });
        dlg.exec();
      }
    }
  }
  frmMain::UserCommands = savedCommands;
}

// After Record, the recording's conversion to the server's format lets events run: meanwhile
// Done (which would close with nothing uploaded), Play (which would download the old greeting
// over the new one) and Erase (which would leave the slot erased and uploaded) take nothing,
// nor does any other input of the window; Done then uploads the new recording.
TEST_F(TlxWaits, TheConversionAfterRecordTakesNoInputMeanwhile) {
  ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
  const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
  MsgBoxRecorder::clear();
  dlgEditGreetings dlg;
  dlg.show();
  dlg.optSigOrStandard[1]->click();
  dlg.activateWindow();
  ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == &dlg; }, 5000));
  auto fired = std::make_shared<bool>(false);
  int tried = 0;
  dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [&](QWidget *w) {
    dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    // The next wait of the greetings window is the conversion.
    suite::test::whenWaiting(
        &dlg, [&] { tried = suite::test::useEveryInput(&dlg); }, fired);
  });
  dlg.btnRecord->click();
  ASSERT_TRUE(*fired) << "the conversion ran no events";
  EXPECT_GT(tried, 0);
  ASSERT_TRUE(dlg.isVisible()) << "Done took nothing meanwhile";
  EXPECT_TRUE(gRecFiles[10].Changed);
  EXPECT_FALSE(gRecFiles[10].Deleted) << "Erase took nothing meanwhile";
  const QString local = gstrAppPath + gRecFiles[10].FileName;
  const QByteArray converted = contents(local);
  ASSERT_FALSE(converted.isEmpty());
  EXPECT_NE(converted, serverBefore) << "Play downloaded nothing over the recording";
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), serverBefore);
  MsgBoxRecorder::clear();
  dlg.btnDone->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted) << boxes().join('|').toStdString();
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), converted);
}

// Done of the locator numbers and of the notification dialog, against a data service silent
// at Done's statement, while the user uses every input of the dialog by mouse and keys (Clear
// Entry, the mode options, the number box, Advanced Settings): none of it takes, the edit made
// before Done is kept, and once the server behaves Done stores that edit and nothing else.
TEST_F(TlxWaits, DoneTakesNoInputMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const QString everyRow = QStringLiteral("SELECT * FROM %1 WHERE Mailbox = '101' ORDER BY %2");
  const struct {
    const char *name;
    const char *dialog;
    std::function<bool()> load;
    std::function<void(QWidget *)> edit;
    const char *table; // and its order column: its rows stay as they were but for the edit
    std::function<bool()> edited;
  } rows[] = {
      {"locator numbers, Clear Entry", "dlgLocatorNumbers",
       [] { return DSGetLocatorSettings(LoaderView{}); },
       [](QWidget *w) {
         dialogs_test::selectNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                  QStringLiteral("N1"));
         dialogs_test::click(w, QStringLiteral("btnClear"));
       },
       "LocatorNumbers LocatorNumber",
       [this] {
         return serverRow(QStringLiteral("SELECT PhoneNumber FROM LocatorNumbers WHERE Mailbox = "
                                         "'101' AND LocatorNumber = 1"))
             .value(QStringLiteral("PhoneNumber"))
             .toString()
             .isEmpty();
       }},
      {"notification, mode, number and Advanced Settings", "dlgNotify",
       [] { return DSGetUserNotifySettings(LoaderView{}); },
       [](QWidget *w) {
         auto *number = w->findChild<QLineEdit *>(QStringLiteral("txtNtyNumber"));
         number->selectAll();
         QTest::keyClicks(number, QStringLiteral("5559876"));
       },
       "NotifyRules RuleNumber",
       [this] {
         return serverRow(QStringLiteral("SELECT NTYNUMBER FROM MBXEXT WHERE MAILBOX = '101'"))
                    .value(QStringLiteral("NTYNUMBER"))
                    .toString() == QStringLiteral("5559876");
       }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.load()) << boxes().join('\n').toStdString();
    const QList<QVariantMap> before =
        serverRows(everyRow.arg(QString::fromLatin1(row.table).split(' ').first(),
                                QString::fromLatin1(row.table).split(' ').last()));
    const QVariantMap mailboxBefore =
        serverRow(QStringLiteral("SELECT MBXNOTIFY, NTYTIME FROM MBXEXT WHERE MAILBOX = '101'"));
    MsgBoxRecorder::clear();
    std::shared_ptr<suite::test::WaitActionState> acted;
    std::unique_ptr<QDialog> dlg;
    if (QLatin1String(row.dialog) == QLatin1String("dlgNotify"))
      dlg = std::make_unique<dlgNotify>();
    else
      dlg = std::make_unique<dlgLocatorNumbers>();
    dialogs_test::onModal(QString::fromLatin1(row.dialog), [&](QWidget *w) {
      w->activateWindow();
      ASSERT_TRUE(plat::ui::waitFor([w] { return QApplication::activeWindow() == w; }, 5000));
      row.edit(w);
      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("DCMD"));
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("DCMD"),
                                       WaitAction::Input, w, [] {});
      dialogs_test::click(w, QStringLiteral("btnDone"));
      plat::ui::pause(300);
      server.clearFaults();
      ASSERT_TRUE(w->isVisible()) << "the failed Done keeps the dialog";
      MsgBoxRecorder::clear();
      dialogs_test::click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        dialogs_test::click(w, QStringLiteral("btnCancel"));
    });
    EXPECT_EQ(dlg->exec(), QDialog::Accepted) << boxes().join('|').toStdString();
    ASSERT_TRUE(acted && acted->fired);
    EXPECT_GT(acted->inputsTried, 0);
    EXPECT_TRUE(row.edited()) << "the edit made before Done is stored";
    QList<QVariantMap> after =
        serverRows(everyRow.arg(QString::fromLatin1(row.table).split(' ').first(),
                                QString::fromLatin1(row.table).split(' ').last()));
    QList<QVariantMap> expected = before;
    if (QString::fromLatin1(row.table).startsWith(QLatin1String("Locator"))) {
      ASSERT_FALSE(after.isEmpty());
      expected.removeFirst(); // the entry cleared before Done
      after.removeFirst();
    }
    EXPECT_EQ(after, expected) << "nothing changed meanwhile";
    EXPECT_EQ(serverRow(QStringLiteral("SELECT MBXNOTIFY, NTYTIME FROM MBXEXT WHERE MAILBOX = "
                                       "'101'")),
              mailboxBefore);
  }
}

// Done pressed in a dialog that is not the active window (before the window manager activated
// it, or with another window raised): the data-service connection's waits are that dialog's.
// Its close during the wait is held, no other window is guarded in its place, and the waits
// self-check finds nothing unguarded.
TEST_F(TlxWaits, DoneInADialogThatIsNotTheActiveWindowIsGuarded) {
  ASSERT_TRUE(DSGetLocatorSettings(LoaderView{})) << boxes().join('\n').toStdString();
  MsgBoxRecorder::clear();
  dlgLocatorNumbers dlg;
  QStringList reports;
  bool dialogBusy = false;
  bool otherBusy = true;
  auto fired = std::make_shared<bool>(false);
  dialogs_test::onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
    dialogs_test::selectNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                             QStringLiteral("N1"));
    dialogs_test::click(w, QStringLiteral("btnClear"));
    // Another window is the active one when Done is pressed.
    QDialog other(w);
    other.setObjectName(QStringLiteral("otherWindow"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == &other; }, 5000));

    const auto previous = plat::ui::WaitGuard::setUnguardedWaitHandler(
        [&reports](const QString &report) { reports << report; });
    server.clearTranscript();
    // The answer comes late enough to be seen waiting for.
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL"), sim::SimFaults::AnswerFate::Late,
                                  400);
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("DCMD SQL"),
        [&] {
          dialogBusy = plat::ui::WaitGuard::busy(w);
          otherBusy = plat::ui::WaitGuard::busy(&other);
        },
        fired);
    dialogs_test::click(w, QStringLiteral("btnDone"));
    plat::ui::WaitGuard::setUnguardedWaitHandler(previous);
    server.clearFaults();
    if (w->isVisible())
      dialogs_test::click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('|').toStdString();
  ASSERT_TRUE(*fired);
  EXPECT_TRUE(dialogBusy) << "the dialog's own window is guarded";
  EXPECT_FALSE(otherBusy) << "never the window that happened to be active";
  EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

} // namespace
