#pragma once

// HoxConfig's configuration window "HOX Configuration Utility": a working copy of HoxConfig.mdb in
// Temp is edited on six tabs and copied back over HoxConfig.mdb when the window closes after
// Apply or Done. Closing the window ends the program.
//
// Use: construct, Form_Load() (it shows the window, or starts KillApp when the load fails).
// Handlers are members named after their control and event; the tests drive the named controls.
// Control arrays carry "_<index>" in their object names (optRouting_0, cboAlertWav_2).

#include "call_client/link/HoxConfigRules.h"
#include "call_config/clsFTP.h"
#include "call_config/modConfigCopy.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolBar;
class clsMMControl;

namespace plat::fs {
class FileLock;
}

namespace plat::db {
class RecordsetModel;
}

namespace hoxcfg {

class frmRecord;

class frmConfig : public QDialog {
  Q_OBJECT
public:
  explicit frmConfig(QWidget *parent = nullptr);
  ~frmConfig() override;

  enum Tab { TabGeneral = 0, TabAlerts, TabPrompts, TabActions, TabContacts, TabButtons };

  // The window's load: InitConfig, its position, shown, splash closed. False when the load
  // failed (KillApp then ends the program).
  bool Form_Load();
  bool InitConfig();
  // Closes the splash window when the load ends.
  void setSplash(QWidget *splash) { m_splash = splash; }

  void cmdApply_Click();
  void cmdOk_Click();
  void cmdCancel_Click();
  void SSTab1_Click(int PreviousTab);

  // The handlers' one report of an error after the start: a box naming what was not done, the
  // ERRO line; the window stays open and keeps the session's work (the save flag, the edits).
  void ReportError(const QString &procedure, const QString &what, int number,
                   const QString &description);

  bool SaveFlag() const { return m_bSave; }
  bool ProgramEnded() const { return m_ended; }
  int ExitCode() const { return m_exitCode; }
  // The program's end asks for at least this code (a failed load's 1).
  void RaiseExitCode(int code) { m_exitCode = code > m_exitCode ? code : m_exitCode; }
  // Set when the copy of the working copy over HoxConfig.mdb failed at the close.
  bool SaveFailed() const { return m_saveFailed; }
  int OwnMailbox() const { return m_lngMailbox; }
  int DialRestriction() const { return m_lngDialRestriction; }

  // What the rules of the stored values need of the session: the dial restriction, the prompts.
  hox::config::RuleContext RuleContextNow() const;

  // The wave files of the prompt list, in its order; RefreshPromptList reads the folder again.
  QStringList PromptFiles() const;
  void RefreshPromptList();

  // Under the tabs.
  QTabWidget *SSTab1;
  QPushButton *cmdOk;
  QPushButton *cmdCancel;
  QPushButton *cmdApply;

  // General tab.
  QCheckBox *chkCIDAlways;
  QCheckBox *chkRecordAlways;
  QLineEdit *txtExtension;
  QLineEdit *txtIPAddress;
  QLineEdit *txtIPPort;
  std::array<QRadioButton *, 4> optRouting{};
  QLineEdit *txtNoAnswer;
  QLineEdit *txtHold;
  QCheckBox *chkSavePass;
  QCheckBox *chkExpandDetails;
  QCheckBox *chkAutoMin;
  void chkCIDAlways_Click();
  void chkRecordAlways_Click();
  bool txtHold_Validate();
  bool txtNoAnswer_Validate();

  // Alerts tab.
  QRadioButton *optAlertPopWav;
  QRadioButton *optAlertWav;
  QRadioButton *optAlertPop;
  std::array<QComboBox *, 4> cboAlertWav{};
  std::array<QPushButton *, 4> cmdPlayAlert{};
  QCheckBox *chkAlertPlayMissed;
  QCheckBox *chkAlertPlayDND;
  QCheckBox *chkAlertPlayMessage;
  QLineEdit *txtAlertDNDTimeout;
  void optAlert_Click();
  void chkAlertPlay_Click(int Index);
  bool txtAlertDNDTimeout_Validate();
  void cmdPlayAlert_Click(int Index);

  // Actions tab.
  QTableView *gridActions;
  QLineEdit *txtActionName;
  QComboBox *cboActionFunction;
  QLabel *lblActionData;
  QComboBox *cboActionData;
  QLineEdit *txtActionNumber;
  QCheckBox *chkActionSortByNumber;
  QPushButton *cmdNewAction;
  QPushButton *cmdSaveAction;
  QPushButton *cmdDeleteAction;
  void gridActions_Click();
  void cboActionFunction_Click();
  void chkActionSortByNumber_Click();
  bool txtActionNumber_Validate();
  void cmdNewAction_Click();
  void cmdSaveAction_Click();
  void cmdDeleteAction_Click();
  bool AddingAction() const { return m_bAddingAction; }

  // Buttons tab.
  QTableView *gridButtons;
  QLineEdit *txtButtonNumber;
  QPlainTextEdit *txtButtonLabel;
  QPushButton *cmdButtonTest;
  QComboBox *cboButtonPrompt;
  QComboBox *cboButtonAction;
  QPushButton *cmdSaveButton;
  QPushButton *cmdDeleteButton;
  void gridButtons_Click();
  void cmdSaveButton_Click();
  void cmdDeleteButton_Click();
  void cmdButtonTest_Click();

  // Shows the Contacts recordset's rows again after a change (the current row stays).
  void RefreshContactsGrid();

  // The grids' current row, 1 for the first record (0 for none), and moving it.
  int GridRow(QTableView *grid) const;
  void SetGridRow(QTableView *grid, int row);

  // contacts tab
  QTableView *gridContacts;
  QLineEdit *txtContactName;
  QLineEdit *txtContactNumber;
  QCheckBox *chkContactPriority;
  QComboBox *cboContactPrompt;
  QComboBox *cboContactAction;
  QPushButton *cmdNewContact;
  QPushButton *cmdSaveContact;
  QPushButton *cmdDeleteContact;
  void gridContacts_Click();
  void cmdNewContact_Click();
  void cmdSaveContact_Click();
  void cmdDeleteContact_Click();
  // Formats the number; never keeps the focus.
  bool txtContactNumber_Validate();
  // Connects the tab's controls to their handlers (run by the constructor).
  void wireContactsTab();
  // True while a new contact is being entered (the "New" marker in cmdNewContact's Tag).
  bool AddingContact() const;
  // Why Save refuses a contact's detail, checked in this order.
  enum class ContactRefusal { None, BlankName, BlankNumber, SystemContact, DuplicateName };
  // name and number as typed; row the grid's current row (1 is the system contact); names the
  // stored names in table order.
  static ContactRefusal CheckContact(const QString &name, const QString &number, int row,
                                     bool adding, const QStringList &names);
  // end of contacts tab

  // prompts tab
  QListWidget *flstPrompts;
  QLineEdit *txtPromptName;
  QLineEdit *txtPromptDate;
  QGroupBox *fmeMediaControl;
  QPushButton *cmdNewPrompt;
  QPushButton *cmdChangePrompt;
  QPushButton *cmdDeletePrompt;
  void flstPrompts_Click();
  void flstPrompts_DblClick();
  void cmdNewPrompt_Click();
  void cmdChangePrompt_Click();
  void cmdDeletePrompt_Click();
  // Unloads the prompt recorder when it is loaded (the window's close).
  void UnloadRecorder();
  // Connects the tab's controls to their handlers (run by the constructor).
  void wirePromptsTab();
  // Click and DblClick: the selected prompt into the boxes and the media panel.
  void SelectPrompt(bool play);
  // Shows the recorder modal for PromptChangeState's mode.
  void ShowRecorder();
  // The refusal that names the button or contact using the prompt "<name>.wav" (letter case
  // aside); empty when none does.
  QString PromptUser(const QString &wave) const;
  // The start's prompts it could not fetch, named with what happened; those whose names no
  // prompt can have come with the offer to delete them on the server and here (those in use
  // stay). A failure here is reported and the start goes on.
  void OfferToDeleteMissingPrompts(const std::vector<clsFTP::MissingPrompt> &missing);
  // The recorder while it is open.
  frmRecord *m_frmRecord = nullptr;
  // end of prompts tab

  // The working copy and its recordsets, the system extract and its lists.
  plat::db::Connection m_cnConfig;
  plat::db::Recordset m_rsOptions;
  plat::db::Recordset m_rsActions;
  plat::db::Recordset m_rsButtons;
  plat::db::Recordset m_rsContacts;
  plat::db::Connection m_cnSysData;
  plat::db::Recordset m_rsTimeControls;
  plat::db::Recordset m_rsMenus;
  plat::db::Recordset m_rsMailboxes;
  plat::db::Recordset m_rsCOS;
  plat::db::Recordset m_rsCommandFiles;
  std::unique_ptr<clsFTP> m_objFTP;
  std::unique_ptr<clsMMControl> m_objMMControl;

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildGeneralTab(QWidget *page);
  void buildAlertsTab(QWidget *page);
  void buildPromptsTab(QWidget *page);
  void buildActionsTab(QWidget *page);
  void buildContactsTab(QWidget *page);
  void buildButtonsTab(QWidget *page);
  void buildTabOrder();
  QTableView *makeGrid(const QString &name, plat::db::RecordsetModel *&model);
  void bindGrid(QTableView *grid, plat::db::RecordsetModel *model, plat::db::Recordset *rs,
                const QList<int> &percent);

  void LoadOptions();
  // The Options columns as the General and Alerts boxes stand, by column, as Apply would store
  // them. Apply writes only the columns that differ from m_optionsShown (what the boxes stood
  // for at the load or the last Apply), so a value not edited goes back as stored.
  QVariantMap OptionsFromBoxes() const;
  // Apply's work, once the box that has the focus accepted its entry.
  // False when the Options row could not be written (reported; the edits stay in the boxes).
  bool ApplyOptions();
  void FillAlertLists();
  void AdvisoryCheck();
  bool TimeOutCheck(QLineEdit *box, bool hold);
  void Form_Unload();
  // Takes the configuration's lock for the store and keeps it until the store is done; while
  // another program holds it the window waits (up to StoreLockWaitMs), its close cutting the wait
  // short. False when it could not be had.
  bool TakeStoreLock();
  // The store of the working copy (SaveConfigCopy). Another program holding the configuration
  // when it writes (taken while a question of the store was open) is told to the user, who tries
  // again or lets the changes go (nullopt); no lock is held while the box waits.
  std::optional<SaveOutcome> SaveWhileAnotherProgramMayHold(const SaveRules &rules);
  // The load's working copy (MakeConfigCopy). Another program holding the configuration past the
  // wait is told to the user, who tries again or ends the start (false, the end under way).
  bool CopyWhileAnotherProgramMayHold();
  // Runs work; while it is refused because another program holds the configuration past the
  // wait, a box names the lock file and says text: Retry runs it again, Cancel gives up (false,
  // logged as notYet). Any other failure goes to the caller.
  bool RetryWhileHeld(const std::function<void()> &work, const QString &notYet, const QString &text,
                      const QString &procedure);
  // The close's read of the prompts whose changes are not confirmed, once, before the lock.
  void SettleBeforeStore();
  // The Validate of the box that holds the focus, run before a button of the window acts;
  // false when it refused the entry.
  bool ValidateFocus();
  // The entry checks of every box Apply stores (the time-outs and the DND timer); false after
  // the first refusal, which has been shown and holds the focus.
  bool OptionsBoxesAccepted();
  // The rules of the stored values over what the session changed in the working copy (Done and
  // Apply): false after the refusals were shown, naming each row.
  bool StoreAccepted();
  // The rules of a row's values as Save Changes is about to store them over stored (nullptr for
  // a new row): false after the first refusal was shown and the focus put in the box of its
  // column (boxes, by column).
  bool RowAccepted(const QString &table, const hox::config::RowValues *stored,
                   const hox::config::RowValues &values,
                   const QList<std::pair<QString, QWidget *>> &boxes);
  // The current row of rs, the columns of like.
  static hox::config::RowValues CurrentRow(const plat::db::Recordset &rs,
                                           const hox::config::RowValues &like);
  // True for an event that would change SSTab1's tab (a press on another tab, a wheel turn over
  // the bar, Ctrl+Tab and Ctrl+Shift+Tab).
  bool IsTabChange(QObject *watched, QEvent *event) const;
  bool (frmConfig::*validatorOf(QWidget *w))();
  // Focus rules: the focus after Apply, and the last control of each tab wrapping to Done.
  void onFocusChanged(QWidget *old, QWidget *now);
  int TabIndexOf(QWidget *w) const;
  QWidget *FirstControlOfTab(int tab) const;

  // Actions tab helpers.
  void ActionDataRebuild();
  void SortMailboxList();
  QString ActionDataKey() const;
  bool ActionDataIsPrompt() const;
  // The action's row as its boxes show it, as Save Changes would store it.
  hox::config::RowValues ActionRowShown() const;
  // Two columns of an action that one rule of the schema ties together: Function and FIndex
  // (FIndex's rule), Data and Interactive (Interactive's). A pair the user leaves alone goes back
  // as stored, a disagreement and all, which its boxes mark.
  struct ActionPair {
    QString ruled; // the column whose rule ties the pair
    QString other;
    QList<QWidget *> boxes;       // where the pair is shown, and marked
    QString change;               // what the user does to store it anew ("choose a function")
    hox::config::RowValues shown; // the pair as the boxes showed it when the row was loaded
    bool chosen = false;          // the user chose a value of it since (the same one included)
  };
  enum { FunctionPair, DataPair };
  // After the boxes show the stored row: each pair as shown, none chosen, a disagreement marked.
  void LoadActionPairs(const hox::config::RowValues &stored);
  // The pairs of row (as the boxes show it) that the user left alone, put back as stored.
  void KeepActionPairs(hox::config::RowValues &row, const hox::config::RowValues &stored) const;
  void FillButtonLists();
  void FillContactLists();

  plat::db::RecordsetModel *m_modelActions = nullptr;
  plat::db::RecordsetModel *m_modelButtons = nullptr;
  plat::db::RecordsetModel *m_modelContacts = nullptr;
  QList<QWidget *> m_tabOrder;
  QWidget *m_splash = nullptr;
  bool m_bSave = false;
  bool m_ended = false;
  bool m_shown = false;
  bool m_unloaded = false;
  bool m_saveFailed = false;
  // The configuration's lock, from Done or the close to the store's end; set when another program
  // held it then.
  std::unique_ptr<plat::fs::FileLock> m_storeLock;
  bool m_configHeld = false;
  bool m_settledForStore = false;
  bool m_inValidate = false;
  bool m_bAddingAction = false;
  std::array<ActionPair, 2> m_actionPairs;
  bool m_bLoading = false;
  int m_exitCode = 0;
  int m_lngMailbox = 0;
  int m_lngDialRestriction = 99;
  QString m_strCOS;
  bool m_bSavePassAtLoad = false;
  QVariantMap m_optionsShown;
  // HoxConfig.mdb's stamp at the load and the copy's rows as loaded, for the save.
  LoadedConfig m_loadedConfig;
  // Stored values of the other tables that read as a new configuration's (an empty Positions, a
  // Null or odd value, a missing button): named with the Options' in one box at the load.
  QStringList m_loadNotes;
};

} // namespace hoxcfg
