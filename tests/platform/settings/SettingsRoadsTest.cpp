// The inventory of every road of TLX and ZRKPlayer that stores into the settings, which other
// programs (and other copies) share under one lock. It is read from the sources: each call of a
// settings store names its file and function, and must be a row below saying how a store refused
// because another program holds the settings reaches the user, and which test drives that road
// with the lock held. A new road fails here until it has its row and its test; a row whose road
// is gone fails too. Writes to the registry itself are allowed only inside the two programs' store
// wrappers, which keep, log and word what was not stored.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kRoot = QStringLiteral(SUITE_SOURCE_ROOT);

struct Road {
  const char *file;     // below the source root
  const char *function; // a pattern of the enclosing function's name (whole match)
  const char *told;     // where the user hears of a store refused
  const char *test;     // "Suite.Name" of the test that holds the lock on this road
};

// Every call of these stores a value, or is the wrapper's own way to the registry.
const QRegularExpression kStoreCall(
    QStringLiteral("\\b(SaveAppSettings?|SaveYesNoSetting|SaveThePositionThisForm|"
                   "SaveSettingValues?|saveSettings?|fillSetting|deleteSetting|SetKeyValue|"
                   "SetKeyTexts|CreateNewKey|DeleteKey|DeleteValue|RegKey::create)\\s*\\("));

const std::vector<Road> &roads() {
  static const std::vector<Road> table = {
      // TLX: the store wrapper (keeps a refused value for the session, logs it, words it).
      {"mailbox_editor/core/modUtils.cpp",
       "SaveAppSetting|SaveAppSettings|SaveYesNoSetting|SaveThePositionThisForm", "the wrapper",
       "Utils.AValueTheSettingsCannotTakeIsKeptNamedAndStoredAtTheNextAction"},
      {"mailbox_editor/core/clsRegistry.cpp", "clsRegistry::\\w+", "the wrapper",
       "Utils.AValueTheSettingsCannotTakeIsKeptNamedAndStoredAtTheNextAction"},
      // TLX's Login: the fields (and the window's place when it closes), once.
      {"mailbox_editor/core/frmLogin.cpp", "frmLogin::StoreFields",
       "a box over the login window before it closes",
       "Login.WhileAnotherProgramHoldsTheSettingsTheFieldsAreStoredAtLoginAndToldWhenNot"},
      // A log-on that takes the password the server holds (a change of it left unsettled).
      {"mailbox_editor/core/clsDataServer.cpp", "clsDataServer::TakeOwnMailboxRow",
       "kept; stored by the next store, or named by the window that next fails to (its close "
       "at the latest)",
       "Utils.AValueTheSettingsCannotTakeIsKeptNamedAndStoredAtTheNextAction"},
      {"mailbox_editor/email_admin/dlgEditSubscribers.cpp", "TakeOwnPassword",
       "kept; stored by the next store, or named by the window that next fails to (the list's "
       "close at the latest)",
       "Utils.AValueTheSettingsCannotTakeIsKeptNamedAndStoredAtTheNextAction"},
      // Name & Password: the saved password the server now holds.
      {"mailbox_editor/settings_dialogs/dlgEditName.cpp",
       "dlgEditName::(TakeStoredMailboxRow|MailboxRowStillHeld|OKButton_Click)",
       "a box over the window, which stays for another OK",
       "EditName.ANewPasswordTheSettingsCannotTakeIsToldAndTheWindowStaysForAnotherOk"},
      // Every window's place as it closes (a rule's window stores its list's before it opens).
      {"mailbox_editor/.*", "\\w+::(done|Form_Unload|closeEvent)|dlgEditRule::Form_Load",
       "a box over the window under it once the close is done; TLX's end: ERROR.LOG",
       "SettingsHeld.EveryWindowClosedWhileAnotherProgramHoldsTheSettingsIsToldByTheMainWindow"},
      // ZRKPlayer: the store wrapper (raises the words; a refused change stores none).
      {"message_player/General.cpp", "SaveSettingValue|SaveSettingValues", "the wrapper",
       "ConfigDialog.OkWhileAnotherProgramHoldsTheSettingsKeepsTheWindowAndSaysSo"},
      // The configuration's OK: asked before the registration, stored in one change after it.
      {"message_player/frmConfig.cpp", "frmConfig::StoreSettings",
       "a box over the window, which keeps its edits; says what the server and the settings hold",
       "ConfigDialog.AStoreRefusedAfterTheRegistrationSaysWhatTheServerAndTheSettingsEachHold"},
      // The player's end stores its window's place.
      {"message_player/frmMain.cpp", "frmMain::closeEvent", "the player's output as it ends",
       "ProgramEndsProcess.AnEndStoringIntoAFileAnotherProgramHoldsEndsInTimeAndSaysSo"},
      // The player's own closing flag, no value of its user's (every start stores it).
      {"message_player/frmMain.cpp", "frmMain::SetAutoClose",
       "nothing to tell: the window's own choice stands",
       "StartWhileHeld.TheStartReadsItsDefaultsInOneWaitAtMost"},
  };
  return table;
}

struct Call {
  QString file;
  QString function;
  QString line;
};

// The function a line belongs to: the last definition started at the line's left edge.
const QRegularExpression
    kDefinition(QStringLiteral("^[A-Za-z][^;(]*?\\b((?:\\w+::)*~?\\w+)\\s*\\([^;]*$"));

std::vector<Call> storeCalls() {
  std::vector<Call> calls;
  for (const char *folder : {"mailbox_editor", "message_player"}) {
    QDirIterator it(kRoot + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        continue;
      QString function;
      const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
      for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("namespace")) || line.startsWith(QLatin1String("using")))
          continue;
        if (const auto m = kDefinition.match(line); m.hasMatch())
          function = m.captured(1);
        if (line.trimmed().startsWith(QLatin1String("//")))
          continue;
        if (kStoreCall.match(line).hasMatch())
          calls.push_back({QDir(kRoot).relativeFilePath(path), function, line.trimmed()});
      }
    }
  }
  return calls;
}

bool matches(const Road &road, const Call &call) {
  const auto whole = [](const char *pattern, const QString &text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)))
        .match(text)
        .hasMatch();
  };
  return whole(road.file, call.file) && whole(road.function, call.function);
}

// Every test named by "Suite.Name" in the tests' sources.
QSet<QString> testNames() {
  static const QRegularExpression test(
      QStringLiteral("^TEST(?:_F|_P)?\\(\\s*(\\w+)\\s*,\\s*(\\w+)\\s*\\)"),
      QRegularExpression::MultilineOption);
  QSet<QString> names;
  QDirIterator it(kRoot + QStringLiteral("/tests"), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = test.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      names.insert(found.captured(1) + u'.' + found.captured(2));
    }
  }
  return names;
}

TEST(SettingsRoads, EveryStoreIsARoadOfTheInventoryAndEveryRoadHasItsLockHeldTest) {
  const std::vector<Call> calls = storeCalls();
  ASSERT_FALSE(calls.empty()) << "no sources read below " << kRoot.toStdString();
  std::vector<int> used(roads().size(), 0);
  for (const Call &call : calls) {
    int rows = 0;
    for (std::size_t i = 0; i < roads().size(); ++i)
      if (matches(roads()[i], call)) {
        ++rows;
        ++used[i];
      }
    EXPECT_EQ(rows, 1) << "a settings store outside the inventory (or in two rows): "
                       << call.file.toStdString() << " " << call.function.toStdString() << ": "
                       << call.line.toStdString();
  }
  const QSet<QString> tests = testNames();
  for (std::size_t i = 0; i < roads().size(); ++i) {
    EXPECT_GT(used[i], 0) << "a road no source takes any more: " << roads()[i].file << " "
                          << roads()[i].function;
    EXPECT_TRUE(tests.contains(QLatin1String(roads()[i].test)))
        << "the road's test is missing: " << roads()[i].test;
  }
}

} // namespace
