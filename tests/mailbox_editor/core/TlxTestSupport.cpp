#include "tests/mailbox_editor/core/TlxTestSupport.h"

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/settings/Registry.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>

namespace tlxtest {

void resetProgram(bool keepSettings) {
  using namespace tlx;
  if (!keepSettings)
    QFile::remove(
        plat::settings::keyFilePath(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey));
  gobjRegistry.reset();
  ForgetUnstoredSettings();
  gstrAppPath.clear();
  gstrMailbox.clear();
  gstrPassword.clear();
  gbSavePassword = false;
  gstrServerIPAddress.clear();
  gstrServerHost.clear();
  glngServerPort = 0;
  glngServerUDPPort = 0;
  gbLoginOK = false;
  gbAdministrator = false;
  gbEmailReader = false;
  gbSoundDevice = false;
  gstrFirstName.clear();
  gstrLastName.clear();
  gstrMailboxCaption.clear();
  gobjAudioTools.reset();
  gcolCFFiles.reset();
  gcolCOSNames.reset();
  ResetProgramEnding();
}

std::optional<QString> storedValue(const QString &name) {
  plat::settings::RegKey key;
  if (plat::settings::RegKey::open(tlx::clsRegistry::HKEY_LOCAL_MACHINE, tlx::clsRegistry::kTLXKey,
                                   key) != plat::settings::ERROR_SUCCESS)
    return std::nullopt;
  plat::settings::RegValue value;
  if (key.queryValue(name, value) != plat::settings::ERROR_SUCCESS)
    return std::nullopt;
  return value.textUpToNul();
}

void storeValue(const QString &name, const QString &value) {
  tlx::clsRegistry registry;
  registry.CreateNewKey(tlx::clsRegistry::HKEY_LOCAL_MACHINE, tlx::clsRegistry::kTLXKey);
  registry.SetKeyValue(tlx::clsRegistry::HKEY_LOCAL_MACHINE, tlx::clsRegistry::kTLXKey, name, value,
                       tlx::clsRegistry::REG_SZ);
}

void clickInModal(const QString &dialog, const QString &button) {
  onModal(dialog, [button](QWidget *modal) {
    auto *target = modal->findChild<QAbstractButton *>(button);
    ASSERT_NE(target, nullptr) << button.toStdString();
    target->click();
  });
}

QWidget *topLevel(const QString &name) {
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->objectName() == name && window->isVisible())
      return window;
  return nullptr;
}

void closeAllWindows() {
  for (QWidget *window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("frmMain")) {
      window->close();
    }
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString pictureFolder() {
  QString folder = QStringLiteral(TLX_TEST_PICTURES);
  QDir().mkpath(folder);
  return folder;
}

void TlxFixture::SetUp() {
  // As the program sets itself up; a display name set here would hide one the program sets.
  tlx::SetUpApplication();
  resetProgram();
  plat::ui::MsgBoxRecorder::clear();
  tlx::SetEndProgramHandler([] {});
  tlx::frmLogin::SplashMilliseconds = 0;
}

void TlxFixture::TearDown() {
  suite::test::cancelModalWaits();
  closeAllWindows();
  tlx::SetEndProgramHandler({});
  resetProgram();
  plat::ui::MsgBoxRecorder::clear();
}

} // namespace tlxtest
