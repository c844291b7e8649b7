#pragma once

// HoxConfig's modal prompt recorder. PromptChangeState picks the mode when the window loads:
// empty records a new prompt under a typed name ("Record Prompt"); a prompt's file name
// re-records that prompt ("Change Prompt") and hands back "success", "error" or the unchanged
// name. Save stores the recording as Prompts/<name>.wav and uploads it as <name>.vox.
//
// A prompt that is replaced (a change, or Yes to the question about an existing name) is never
// deleted on the server: its wave is kept as PromptChange.wav while the new one is uploaded over
// the old VOX, and put back (and uploaded again) when that fails. A failed save keeps the window
// open with the recording, so Save can be pressed again once the server behaves. Every failed
// save (refused, or of unknown outcome) keeps the recording in the program's data folder
// (modKeptRecordings) before it says so: the next recorder opened for it (New Prompt, or Change
// Prompt of that prompt), in this start or a later one, offers it again. A kept recording goes
// only when a Save of its prompt with its sound is confirmed by the server, or when its user lets
// it go at Cancel's or the close box's question; a Save under another name, a refused or unknown
// Save, the program's end and a stop signal keep it. The Save of one whose outcome was unknown
// reads the server first, and sends nothing when the server holds it already.
//
// Use: construct, Open(), and exec() when it returns true; the load runs in Open (or when the
// window is first shown), the unload when it closes (or from Form_Unload when the configuration
// window goes first).

#include "call_config/modKeptRecordings.h"
#include "call_config/modServerChanges.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class clsMMControl;

namespace hoxcfg {

class clsFTP;

class frmRecord : public QDialog {
  Q_OBJECT
public:
  explicit frmRecord(QWidget *parent = nullptr);
  ~frmRecord() override;

  QLabel *lblPrompt;
  QLineEdit *txtPrompt;
  QPushButton *cmdSave;
  QPushButton *cmdCancel;
  QFrame *fmeMediaControl;

  void Form_Load();
  // The opening, before the window shows: the load, whose boxes (a kept recording offered, a
  // sound device or a file that fails) come first. False when the recorder is not to be shown:
  // the load closed it, or the program's end came during a box (a dialog closed while it was
  // being shown would leave its exec() waiting for good).
  bool Open();
  // False when the character is discarded.
  bool txtPrompt_KeyPress(QChar KeyAscii);
  void cmdSave_Click();
  void cmdCancel_Click();
  // Runs once, while the window is loaded.
  void Form_Unload();

  bool IsLoaded() const { return m_loaded && !m_unloaded; }
  clsMMControl *MediaPanel() const { return m_objMMControl.get(); }

  // A name the Prompts folder, the server folder and HoxClient's messages can all carry
  // (hox::IsValidPromptName); pasted text passes the key filter, so Save checks the whole name.
  static bool IsValidPromptName(const QString &name);
  // The nine characters the key filter discards.
  static bool IsFileNameCharacter(QChar c);

  // True for the recorder's own files in the Prompts folder (the recording under way, the copy of
  // a prompt being changed): they are no prompts, and no list offers them.
  static bool IsWorkFile(const QString &fileName);

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Escape does nothing: the window has no cancel button, and it would drop the recording.
  void keyPressEvent(QKeyEvent *event) override;

private:
  // The existing "<name>.wav" of the Prompts folder, found without regard to case; empty when
  // there is none.
  QString ExistingPromptFile(const QString &name) const;
  // Puts PromptChange.wav back as <name>.wav and uploads it again when the server copy may have
  // been touched; tells the user when either fails.
  void RestoreOriginal(const QString &name, bool uploadTried);
  // Logon, SavePrompt as the inventory's change, Logoff on a data-service object of its own:
  // the outcome as the server is read back to hold it (failure the reason when not done). A
  // failed logon raises. started is set once the logon has succeeded, from when the server's
  // copy may change. A close meanwhile is held until the outcome is known, and cuts nothing.
  // closing is set when a close of the window came during the wait (it is carried out after it).
  plat::net::ChangeOutcome UploadPrompt(const QString &name, ServerChange change,
                                        plat::Error *failure, bool *started = nullptr,
                                        bool *closing = nullptr);
  void EndSave(); // Save and Cancel enabled again, normal pointer
  // Whether the server holds the recording as it would be sent as <name>.vox (a kept recording's
  // earlier save may have stored it), another prompt of that name, or none. Raises plat::Error
  // when the server cannot be read.
  PromptHeld HeldByServer(const QString &name);
  // Lets go the kept recordings of name whose sound the wave file holds: their save is confirmed.
  void DropSaved(const QString &name, const QString &wave);
  // Cancel's or the close box's question about the kept recordings the window holds.
  void AskToLetGo();
  // The outcome of a save whose window closes: at once, or, while the close that cut the save
  // short keeps the recorder's boxes quiet, over its parent once the recorder has closed.
  void TellAsItCloses(const QString &text);
  void CloseLater();

  std::unique_ptr<clsMMControl> m_objMMControl;
  std::unique_ptr<clsFTP> m_objFTP;
  bool m_loaded = false;
  bool m_unloaded = false;
  bool m_busy = false;
  bool m_changeMode = false;
  // The load ended the window (a device or a file that fails): it closes at once, or is not shown.
  bool m_closing = false;
  // The kept recordings this window offered or kept (a failed save's), until saved or let go.
  std::vector<KeptRecording> m_kept;
  // A failed save's close: the recording is kept and told so, nothing is asked.
  bool m_saveClosed = false;
  bool m_asking = false;
};

} // namespace hoxcfg
