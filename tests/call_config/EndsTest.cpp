// Every end of HoxConfig that can come while a question is open (a stop signal: the session's end,
// a kill; a failed load's KillApp) with each of the program's questions and modal windows open,
// each opened as the user opens it: the end closes what is open, the question's answer does
// nothing (no prompt deleted or uploaded, no action deleted, no time-out stored), the window
// unloads and the program ends with its code. The user's own ends (Done, Cancel, the window's
// close) cannot come while a question is open: the question holds the window's close until it is
// answered (the waits' rule), and Done's own question is a row here.

#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modMain.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/call_config/RecorderFixture.h"
#include "tests/support/ProgramEnds.h"

#include "audio_media/MediaPanelControls.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using hoxcfg::frmConfig;
using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;

class ProgramEnds : public cfgtest::RecorderFixture {
protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    MsgBoxRecorder::setShowBoxes(false);
    ProgramEnd::reset();
    RecorderFixture::TearDown();
  }

public:
  QString serverFolder() const {
    return server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/");
  }
  using ConfigFixture::execute;
  using ConfigFixture::openConfig;
  frmConfig *onTab(int tab) {
    frmConfig *form = openConfig();
    form->SSTab1->setCurrentIndex(tab);
    return form;
  }
  void select(frmConfig *form, const QString &file) {
    const auto items = form->flstPrompts->findItems(file, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << file.toStdString();
    const QRect rect = form->flstPrompts->visualItemRect(items.first());
    QTest::mouseClick(form->flstPrompts->viewport(), Qt::LeftButton, {}, rect.center());
  }
  QStringList column(const QString &sql) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(sql);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
      out << rs.field(0).toString();
    return out;
  }
  // Every file of a folder with its bytes.
  static QMap<QString, QByteArray> filesOf(const QString &folder) {
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
      QFile file(dir.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        files.insert(name, file.readAll());
    }
    return files;
  }
  // What the end must leave as it was: the server's and the local prompts, and HoxConfig.mdb's
  // actions, contacts and time-outs.
  struct Held {
    QMap<QString, QByteArray> serverPrompts;
    QMap<QString, QByteArray> localPrompts;
    QStringList actions;
    QStringList contactActions;
    QStringList timeOuts;
    bool operator==(const Held &) const = default;
  };
  Held held() {
    return {filesOf(serverFolder()), filesOf(hox::g_strPromptPath),
            column(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")),
            column(QStringLiteral("SELECT Action FROM Contacts ORDER BY ContactID")),
            column(QStringLiteral("SELECT HoldTimeOut FROM Options")) +
                column(QStringLiteral("SELECT NoAnswerTimeOut FROM Options"))};
  }
  // Records a moment in the recorder and saves it under a prompt's name.
  void saveInRecorder(const QString &name) {
    suite::test::whenUp(suite::test::windowNamed(QStringLiteral("frmRecord")), [this,
                                                                                name](QWidget *w) {
      auto *form = static_cast<hoxcfg::frmRecord *>(w);
      form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))
          ->setTimeSource(clock);
      record(*form, 1500);
      form->findChild<QLineEdit *>(QStringLiteral("txtPrompt"))->setText(name);
      QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    });
  }
  // The Contacts and a button that use the action Desk.
  void addReferences() {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0)"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk')"));
  }
  void selectAction(const QString &name) {
    const int row =
        column(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    config->SSTab1->setCurrentIndex(frmConfig::TabActions);
    config->SetGridRow(config->gridActions, row + 1);
    config->gridActions_Click();
  }
};

const QString kUnloadable = QStringLiteral(" lead.vox");

// The ends, as the program hears of them.
struct End {
  const char *name;
  int exitCode;
  std::function<void()> fire;
};

const End kEnds[] = {
    {"SIGTERM (the session's end, a kill)", 0, [] { ::raise(SIGTERM); }},
    {"a failed load's end (KillApp)", 1,
     [] {
       hoxcfg::SetKillAppDelay(0);
       hoxcfg::KillApp();
     }},
};

// The questions and modal windows of the editor, each opened as the user opens it; open()
// returns once the question has closed.
struct Question {
  const char *name;
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *)> open;
};

TEST_F(ProgramEnds, EveryEndEndsTheProgramWithEveryQuestionOpen) {
  const Question questions[] = {
      {"Confirm Deletion (Delete Prompt)",
       suite::test::boxTitled(QStringLiteral("Confirm Deletion")),
       [](ProgramEnds *t) {
         frmConfig *form = t->onTab(frmConfig::TabPrompts);
         t->select(form, QStringLiteral("greeting.wav"));
         QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
       }},
      {"the recorder (New Prompt)", suite::test::windowNamed(QStringLiteral("frmRecord")),
       [](ProgramEnds *t) {
         frmConfig *form = t->onTab(frmConfig::TabPrompts);
         QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
       }},
      {"Prompt Already Exists (the recorder's Save)",
       suite::test::boxTitled(QStringLiteral("Prompt Already Exists")),
       [](ProgramEnds *t) {
         frmConfig *form = t->onTab(frmConfig::TabPrompts);
         t->saveInRecorder(QStringLiteral("greeting"));
         QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
       }},
      {"Deletion Confirmation (Delete Action in use)",
       suite::test::boxTitled(QStringLiteral("Deletion Confirmation")),
       [](ProgramEnds *t) {
         t->addReferences();
         frmConfig *form = t->openConfig();
         t->selectAction(QStringLiteral("Desk"));
         form->cmdDeleteAction->click();
       }},
      {"Prompts Not Loaded (the start's offer to delete them)",
       suite::test::boxTitled(QStringLiteral("Prompts Not Loaded")),
       [](ProgramEnds *t) {
         // A prompt the server lists and will not give (a name with a leading blank).
         ASSERT_TRUE(QFile::copy(t->serverFolder() + QStringLiteral("afterhours.vox"),
                                 t->serverFolder() + kUnloadable));
         t->openConfig();
       }},
      {"Keep it as it is? (Done, a stored time-out outside its range)",
       suite::test::boxSaying(QStringLiteral("The Hold timeout holds 0 as stored")),
       [](ProgramEnds *t) {
         t->execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 0"));
         frmConfig *form = t->openConfig();
         form->cmdOk->click();
       }},
  };
  for (const End &end : kEnds) {
    for (const Question &question : questions) {
      SCOPED_TRACE(std::string(end.name) + " while " + question.name + " is open");
      // Every cell starts from a new configuration, logged in.
      config.reset();
      ProgramEnd::reset();
      ended = false;
      exitCode = -1;
      QFile::remove(serverFolder() + kUnloadable);
      ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
      ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
      setLogin();
      MsgBoxRecorder::clear();
      MsgBoxRecorder::setShowBoxes(true);
      auto asked = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      Held before;
      suite::test::whenUp(question.isUp, [&, asked](QWidget *q) {
        open = q;
        *asked = true;
        before = held();
        end.fire();
      });
      question.open(this);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 15000)) << "the program ends";
      EXPECT_EQ(exitCode, end.exitCode);
      ASSERT_NE(config, nullptr);
      EXPECT_TRUE(config->ProgramEnded()) << "the window unloaded";
      EXPECT_FALSE(config->isVisible());
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000));
      // The answer did nothing.
      EXPECT_TRUE(held() == before) << "nothing deleted, uploaded or stored";
      MsgBoxRecorder::setShowBoxes(false);
    }
  }
  config.reset();
}

} // namespace
