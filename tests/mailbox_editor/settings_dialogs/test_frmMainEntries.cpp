// The main window's entries open the name, greetings, notification and locator dialogs, each after
// its loader has fetched what the dialog shows.

#include "DialogDriver.h"

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

using namespace tlx;
using namespace dialogs_test;

// Fixture that shows the main window on the demo mailbox; each entry button opens its dialog,
// which the tests catch with onModal before clicking.
class MainEntries : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The static command table is saved before the settings dialogs are added and restored in
    // TearDown, so changes to it do not reach other tests.
    saved = frmMain::UserCommands;
    AddSettingsDialogs();
    gbEmailReader = false;
    gbAdministrator = false;
    main = std::make_unique<frmMain>();
    main->show();
  }
  void TearDown() override {
    // The window is destroyed before the table is restored and before the base teardown runs.
    main.reset();
    frmMain::UserCommands = saved;
    DialogTest::TearDown();
  }

  std::unique_ptr<frmMain> main;
  std::array<frmMain::MainCommand, frmMain::kUserCommands> saved;
};

TEST_F(MainEntries, NameAndPasswordShowsTheNewNameInTheFrame) {
  onModal(QStringLiteral("dlgEditName"), [](QWidget *w) {
    type(w, QStringLiteral("txtLastName"), QStringLiteral("Smythe"));
    click(w, QStringLiteral("OKButton"));
  });
  main->Command2[0]->click();
  // The frame title shows the full name in capitals with the mailbox number, so the typed Smythe
  // appears as SMYTHE.
  EXPECT_EQ(main->Frame3->title(), " JOHN SMYTHE - 101 ");
  // The entry button is enabled again once its dialog has closed.
  EXPECT_TRUE(main->Command2[0]->isEnabled());
}

TEST_F(MainEntries, GreetingsOpenOnTheRecordingsTheLoaderListed) {
  onModal(QStringLiteral("dlgEditGreetings"), [](QWidget *w) {
    // The demo mailbox has a signature on the server, so the first choice can be played.
    EXPECT_TRUE(control<QRadioButton>(w, QStringLiteral("optSigOrStandard(0)"))->isChecked());
    EXPECT_TRUE(control<QLabel>(w, QStringLiteral("lblSigOrStandardInfo(0)"))
                    ->text()
                    .startsWith(QStringLiteral("Recorded ")));
    EXPECT_TRUE(control<QPushButton>(w, QStringLiteral("btnErase"))->isEnabled());
    click(w, QStringLiteral("btnCancel"));
  });
  main->Command2[1]->click();
  EXPECT_TRUE(main->Command2[1]->isEnabled());
}

TEST_F(MainEntries, NotificationAndLocatorOpenOnWhatTheirLoadersFetched) {
  onModal(QStringLiteral("dlgNotify"), [](QWidget *w) {
    EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("txtNtyNumber"))->text(), "5551234");
    click(w, QStringLiteral("btnCancel"));
  });
  main->Command2[2]->click();

  onModal(QStringLiteral("dlgLocatorNumbers"), [](QWidget *w) {
    EXPECT_EQ(nodeText(control<QTreeWidget>(w, QStringLiteral("TreeView1")), "N1"),
              "1. Desk phone - 5551111 - Active");
    click(w, QStringLiteral("btnCancel"));
  });
  // The locator dialog is reached from the menu here and from the fourth entry button below.
  main->mnuUser[3]->trigger();

  // A load that fails opens no dialog.
  server.setRefuseLogin(true);
  main->Command2[3]->click();
  EXPECT_EQ(boxes().last(), "Error connecting to Selvane Dataserver.");
  // Nothing is written to the server when loading fails.
  EXPECT_TRUE(dcmdLines().filter(QStringLiteral("UPDATE")).isEmpty());
}

// Saves the window, drawn offscreen, as a picture beside the build, named by the window and the
// mode it shows (when it has more than one).
void picture(QWidget *window, const QString &mode = {}) {
  QDir().mkpath(QStringLiteral(TLX_TEST_PICTURES));
  const QPixmap shot = window->grab();
  // A width over 100 catches a grab that rendered nothing.
  EXPECT_GT(shot.width(), 100) << window->objectName().toStdString();
  // Example: a play-record window in mode Play is saved as dlgPlayRecord-Play.png in the pictures
  // folder; with no mode the name has no suffix.
  const QString path = QStringLiteral(TLX_TEST_PICTURES "/") + window->objectName() +
                       (mode.isEmpty() ? QString() : QLatin1Char('-') + mode) +
                       QStringLiteral(".png");
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

// Opens a dialog from another, pictures it and leaves it by the named button.
void pictureFrom(const QString &dialog, const std::function<void()> &open, const QString &leaveBy) {
  // The handler is registered before open runs, so the modal dialog that open starts is caught,
  // pictured and closed by leaveBy.
  onModal(dialog, [leaveBy](QWidget *w) {
    picture(w);
    click(w, leaveBy);
  });
  open();
}

TEST_F(MainEntries, EveryDialogRendersToAPicture) {
  gbSoundDevice = true;
  onModal(QStringLiteral("dlgEditName"), [](QWidget *w) {
    picture(w);
    click(w, QStringLiteral("CancelButton"));
  });
  main->Command2[0]->click();

  onModal(QStringLiteral("dlgEditGreetings"), [](QWidget *w) {
    picture(w);
    onModal(QStringLiteral("dlgAdvGreetings"), [](QWidget *adv) {
      picture(adv);
      auto *tree = control<QTreeWidget>(adv, QStringLiteral("TreeView1"));
      pictureFrom(
          QStringLiteral("dlgEditRule"), [tree] { doubleClickNode(tree, QStringLiteral("N1C4")); },
          QStringLiteral("btnCancel"));
      click(adv, QStringLiteral("btnDone"));
    });
    // btnAdvanced opens the advanced greetings window whose handler was registered just above.
    click(w, QStringLiteral("btnAdvanced"));
    // The record window in both its modes: every key of the mode in view, at one size.
    QSize playSize;
    onModal(QStringLiteral("dlgPlayRecord"), [&playSize](QWidget *play) {
      picture(play, QStringLiteral("Play"));
      expectEveryKeyInView(qobject_cast<dlgPlayRecord *>(play));
      playSize = play->size();
      click(play, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnPlay"));
    onModal(QStringLiteral("dlgPlayRecord"), [&playSize](QWidget *record) {
      picture(record, QStringLiteral("Record"));
      expectEveryKeyInView(qobject_cast<dlgPlayRecord *>(record));
      // Both modes of the record window must open at the same size.
      EXPECT_EQ(record->size(), playSize);
      click(record, QStringLiteral("CancelButton"));
    });
    click(w, QStringLiteral("btnRecord"));
    click(w, QStringLiteral("btnCancel"));
  });
  main->Command2[1]->click();

  onModal(QStringLiteral("dlgNotify"), [](QWidget *w) {
    picture(w);
    onModal(QStringLiteral("dlgAdvNotify"), [](QWidget *adv) {
      picture(adv);
      auto *tree = control<QTreeWidget>(adv, QStringLiteral("TreeView1"));
      pictureFrom(
          QStringLiteral("dlgEditNotifyRule"),
          [tree, adv] {
            selectNode(tree, QStringLiteral("N1"));
            click(adv, QStringLiteral("btnEdit"));
          },
          QStringLiteral("btnCancel"));
      click(adv, QStringLiteral("btnCancel"));
    });
    // Advanced is ticked first because btnAdvanced is disabled while it is off.
    click(w, QStringLiteral("ckbAdvanced"));
    click(w, QStringLiteral("btnAdvanced"));
    click(w, QStringLiteral("btnCancel"));
  });
  main->Command2[2]->click();

  onModal(QStringLiteral("dlgLocatorNumbers"), [](QWidget *w) {
    picture(w);
    // The demo mailbox keeps its locator numbers in rules mode; plain mode edits the numbers.
    auto *tree = control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    const auto editFirst = [tree, w] {
      selectNode(tree, QStringLiteral("N1"));
      click(w, QStringLiteral("btnEdit"));
    };
    pictureFrom(QStringLiteral("dlgEditLocatorRule"), editFirst, QStringLiteral("btnCancel"));
    // Unticking rules mode switches the same list to plain mode, so editFirst now opens the number
    // editor instead of the rule editor.
    click(w, QStringLiteral("ckbUseRules"));
    pictureFrom(QStringLiteral("dlgEditLocatorNumber"), editFirst, QStringLiteral("btnCancel"));
    click(w, QStringLiteral("btnCancel"));
  });
  main->Command2[3]->click();
  EXPECT_TRUE(allModalsSeen());
}

} // namespace
