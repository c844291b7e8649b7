#include "mailbox_editor/settings_dialogs/modGreetingFiles.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modDatesAndTimes.h"
#include "mailbox_editor/core/modFiles.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/fs/Folders.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

namespace tlx {

namespace {

plat::OleDate lastWrite(const QString &strPath) {
  return QFileInfo::exists(strPath) ? GetFileDate(strPath, kFileLastWriteDate) : plat::OleDate();
}

clsAudioTools &audioTools() {
  // Start-up makes the converter; a dialog opened without it still converts.
  if (!gobjAudioTools) {
    gobjAudioTools = std::make_unique<clsAudioTools>();
    gobjAudioTools->sTempDirectory = plat::fs::tlxTempFolder() + QLatin1Char('/');
  }
  return *gobjAudioTools;
}

} // namespace

QString RecServerPath(int intFileIndex) {
  return GetMailboxMessagePath(gstrMailbox) + gRecFiles[intFileIndex].FileName;
}

QString RecLocalPath(int intFileIndex) {
  return gstrAppPath + gRecFiles[intFileIndex].FileName;
}

QString RecWavePath(int intFileIndex) {
  return RecLocalPath(intFileIndex) + QStringLiteral(".wav");
}

void StampFile(const QString &strPath, const plat::OleDate &dt) {
  SetFileDates(strPath, FileDates{dt, dt, dt});
}

bool GetGreetingRecFile(int intFileIndex, QStatusBar *status) {
  const RecFileInfo &rec = gRecFiles[intFileIndex];
  const QString strLocal = RecLocalPath(intFileIndex);
  try {
    if (rec.OnServer && (!QFileInfo::exists(strLocal) || lastWrite(strLocal) < rec.FileDate)) {
      clsDataServer ds(status);
      if (!ds.Logon(gstrServerIPAddress, gstrMailbox, gstrPassword)) {
        SetNormalPointer();
        if (status != nullptr)
          status->clearMessage();
        plat::ui::msgBox(status, QStringLiteral("Unable to get current file from server"),
                         plat::ui::OKOnly | plat::ui::Critical);
        return false;
      }
      const bool bFetched = ds.GetFile(RecServerPath(intFileIndex), strLocal);
      const QString why = ds.LastError();
      ds.Logoff();
      if (!bFetched) {
        // A refused, cut or unanswered download is told once, here, for every command using it.
        SetNormalPointer();
        if (status != nullptr)
          status->clearMessage();
        plat::ui::msgBox(status,
                         QStringLiteral("Unable to get current file from server") +
                             (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why),
                         plat::ui::OKOnly | plat::ui::Critical);
        return false;
      }
      StampFile(strLocal, rec.FileDate);
    }
    if (!QFileInfo::exists(strLocal)) {
      // No copy came, whatever the transfer said: the command cannot go on, and says why.
      SetNormalPointer();
      if (status != nullptr)
        status->clearMessage();
      plat::ui::msgBox(status, QStringLiteral("Unable to get current file from server"),
                       plat::ui::OKOnly | plat::ui::Critical);
      return false;
    }
    const QString strWave = RecWavePath(intFileIndex);
    if (lastWrite(strWave) != rec.FileDate) {
      QFile::remove(strWave);
      audioTools().ConvertVoxToWave(strLocal, strWave, status);
      StampFile(strWave, rec.FileDate);
    }
    if (QFileInfo::exists(strWave))
      return true;
    plat::ui::msgBox(status, QStringLiteral("The recording could not be converted for playing."),
                     plat::ui::OKOnly | plat::ui::Critical);
    return false;
  } catch (const plat::Error &e) {
    plat::ui::msgBox(status,
                     QStringLiteral("Unable to get current file from server") +
                         QStringLiteral("\r\n") + e.description(),
                     plat::ui::OKOnly | plat::ui::Critical);
    return false;
  }
}

bool RecordGreeting(int intFileIndex, QWidget *parent) {
  RecFileInfo &rec = gRecFiles[intFileIndex];
  const QString strWave = RecWavePath(intFileIndex);
  // The wave copy of the earlier recording goes first (playing makes it again from the slot's
  // file): a wave file after the dialog is then always one it saved, even in the second of the
  // earlier recording, whose time it would carry.
  QFile::remove(strWave);
  {
    dlgPlayRecord dlg(parent);
    dlg.bAllowRecord = true;
    dlg.strVoxFileName = rec.FileName;
    dlg.strWaveFileName = strWave;
    dlg.exec();
  }
  if (!QFileInfo::exists(strWave))
    return false;
  const QString strLocal = RecLocalPath(intFileIndex);
  // The new recording is converted beside the slot's file, which may be the only copy of an
  // earlier recording not yet stored: that copy is replaced only once the new one is whole.
  const QString strNew = strLocal + QStringLiteral(".new");
  try {
    // The conversion lets events run: a close of the window meanwhile waits for it.
    const plat::ui::WaitGuard converting(parent);
    QFile::remove(strNew);
    audioTools().ConvertWaveToVox(strWave, strNew, parent);
  } catch (const plat::Error &) {
    QFile::remove(strNew);
    return false;
  }
  const auto lngSize = static_cast<std::int32_t>(GetFileLength(strNew));
  if (lngSize > 0) {
    QFile::remove(strLocal);
    if (!QFile::rename(strNew, strLocal)) {
      QFile::remove(strNew);
      plat::ui::msgBox(parent,
                       QStringLiteral("The new recording could not be kept.  Previous setting "
                                      "used."),
                       plat::ui::OKOnly | plat::ui::Exclamation);
      return false;
    }
    rec.NewRecording = true;
    rec.Changed = true;
    rec.FileDate = lastWrite(strLocal);
    rec.FileSize = lngSize;
    rec.InfoText = RecFileInfoText(rec.FileDate, rec.FileSize);
    return true;
  }
  plat::ui::msgBox(
      parent, QStringLiteral("New recording file is empty, not saved.  Previous setting used."),
      plat::ui::OKOnly | plat::ui::Exclamation);
  // The earlier recording stays in the slot; its sound for playing is made again from it.
  QFile::remove(strNew);
  QFile::remove(strWave);
  return false;
}

} // namespace tlx
