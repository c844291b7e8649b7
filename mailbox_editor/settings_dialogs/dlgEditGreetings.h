#pragma once

// "Signatures and Greetings": plays, records and erases the mailbox signature and the standard
// greeting, opens the advanced greetings, and on Done stores every changed recording, schedule
// and the Use Rules flag on the server.

#include "mailbox_editor/core/modRowChange.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tlx {

class clsDataServer;
class StoreFailures;
class ChangeSender;

class dlgEditGreetings : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditGreetings(QWidget *parent = nullptr);

  void SetButtonEnable(bool bEnabled);
  bool GetRecFile(int intFileIndex);

  // The rows Done stores for a changed schedule and for the Use Rules flag.
  static RowStore GreetingRuleRow(int intSlot);
  static RowStore GreetingsAdvancedRow();

  std::array<QRadioButton *, 2> optSigOrStandard{};
  std::array<QLabel *, 2> lblSigOrStandardInfo{};
  QPushButton *btnPlay;
  QPushButton *btnRecord;
  QPushButton *btnErase;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QPushButton *btnAdvanced;
  QStatusBar *StatusBar1;
  QProgressBar *ProgressBar1;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void ShowSigOrStandardInfo(int intChoice);
  void SelectSigOrStandard(int intChoice);
  int CurrentSlot() const;
  // The slot's file from the server for Play or Record, the window's other commands refused
  // meanwhile; false when it could not be had or another command of the files runs.
  bool FetchForCommand(int slot);
  void btnPlay_Click();
  void btnRecord_Click();
  void btnErase_Click();
  void btnAdvanced_Click();
  void btnCancel_Click();
  void btnDone_Click();
  // Stores slot i's recording and schedule; each failure is added to failures and keeps its
  // mark for the next Done.
  void StoreSlot(std::unique_ptr<clsDataServer> &ds, ChangeSender &sender, int i,
                 StoreFailures &failures);
  void StoreRule(ChangeSender &sender, int i);
  // One upload or deletion under its entry; one whose answer did not come is read back in the
  // folder's listing. True when the server holds the change.
  bool FileChange(std::unique_ptr<clsDataServer> &ds, bool bUpload, const QString &strFolder,
                  const QString &strName, const QString &strLocal, StoreFailures &failures);
  // strLocal: the upload's file, whose bytes the server's must be.
  std::optional<bool> FileHeld(std::unique_ptr<clsDataServer> &ds, bool bUpload,
                               const QString &strFolder, const QString &strName,
                               const QString &strLocal);
  void CheckSessionFiles(std::unique_ptr<clsDataServer> &ds, StoreFailures &failures);
  // The file changes of the Done's session counted done on their answers.
  struct SessionFile {
    bool Upload;
    QString Folder;
    QString Name;
    QString Local; // an upload's file
  };
  std::vector<SessionFile> m_sessionFiles;
  // Server names of slot i other than its current one that Done must remove.
  QStringList StaleServerNames(int i) const;

  bool m_bLoaded = false;
  // Per slot, the name an earlier Done uploaded while something else of the slot failed.
  std::array<QString, 15> m_strUploaded;
  int m_intChoice = 0;
};

} // namespace tlx
