#pragma once

#include "message_player/SettingsSchema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class MediaControl;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;

namespace zrk {

class Email;
class MailboxList;

// ZRKPlayer's main window: a received message in player mode, a new message in originate mode,
// over the media panel. The command line decides what the window becomes (Startup).
class frmMain : public QWidget {
  Q_OBJECT
public:
  enum class StartMode { Configuration, Player, Originate };
  enum class StartResult { Running, Ended, Failed };

  explicit frmMain(QWidget *parent = nullptr);
  ~frmMain() override;

  // What a command line asks for; path receives the message file's path (quotes removed).
  // "/C" or "\C" (either case) leading the line is the configuration switch when the line is
  // exactly that switch or names no existing file, so that a message under "/cdrom" still opens.
  static StartMode ReadCommandLine(const QString &commandLine, QString *path = nullptr);

  // Runs the start-up for the command line. Ended: the program ends now (configuration only);
  // Failed: it ends now, unsuccessfully (a message file that cannot be played); Running: the
  // window is shown.
  StartResult Startup(const QString &commandLine);
  // The program's command-line entry: the arguments as the system hands them over, file names in
  // its encoding (CommandLineText), whatever bytes they hold.
  StartResult Startup(const QList<QByteArray> &arguments);

  void SetMode(int mode);
  int Mode() const { return iMode; }

  // The received message's information and its marking on the voice server.
  void GetMessageInfo(const QString &path);
  static bool HasMessageTag(const QString &subject);
  // The id of the subject's last tag: the server appends each message's own tag after any that
  // its subject already held.
  static QString GetMessageTag(const QString &subject, const QString &defaultValue);
  // The subject without its message tags (" [V<digits>]" parts), for a reply or a forward, whose
  // own tag the server appends.
  static QString StripMessageTags(const QString &subject);
  // leaving runs just before the marking's line goes (the log-on is through).
  bool SetMessageState(const QString &state, const QString &id,
                       const std::function<void()> &leaving = {});
  void ShowMessageState(const QString &state);
  // Whether the voice server knows the number as a networked mailbox, and its address.
  bool func_bCheckVPIM(const QString &sMailbox, QString &sVPIMAddress);

  // Composing: the checks of the addresses and the subject prefixes of replies and forwards.
  // CheckEmailAddresses replaces the text by the normalised list (true) or by the reason.
  static bool CheckEmailAddresses(QString &text);
  static QString StripSubjectPrefix(const QString &subject);
  static bool IsSameMailbox(const QString &to, const QString &from);

  // The keys of the toolbars by their key names (SEND, CHECK, URGENT, PRIVATE; REPLY, FORWARD,
  // SAVE, DELETE; TO), or nullptr when the toolbar does not hold it.
  QAction *Key(const QToolBar *toolbar, const QString &key) const;

  // Public members the other windows use.
  std::unique_ptr<MediaControl> objMC;
  std::unique_ptr<Email> objEmail;
  // The program-wide mailbox list, for as long as the window is loaded.
  std::unique_ptr<MailboxList> objMailboxList;
  QString sTextToAttach;

  QMenuBar *menuBar;
  QMenu *mnuFile;
  QAction *mnuFileConfig;
  QAction *mnuFileExit;
  QAction *mnuCheck;
  QMenu *mnuHelp;
  QAction *mnuAbout;
  QToolBar *tlbOriginate;
  QToolBar *tlbPlayer;
  QFrame *fmeOriginate;
  QToolBar *tlbTo;
  QLineEdit *txtOriginatorTo;
  QLineEdit *txtToEmail;
  QLineEdit *txtOriginatorSubject;
  QFrame *fmePlayer;
  QLabel *lblPlayerTo;
  QLabel *lblPlayerFrom;
  QLabel *lblPlayerSubject;
  QLabel *lblPlayerDate;
  QLabel *lblPlayerStatus;
  QFrame *fmeMediaControl;
  QToolBar *tlbMediaControl;

  // State (see the start-up and the closing rules).
  bool bAutoPlay = true;
  // The window closes after its next successful send: its own start, Reply, Forward or
  // configuration's OK chose so. The settings file's AutoCloseFlag is written with it, but every
  // player of the user writes that one file, so a send never takes the file's value for its own.
  bool bAutoClose = true;
  QString sMessageFile;
  QString sNewRecording;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  StartResult StartupSteps(const QString &commandLine);
  void buildWindow();
  void RestoreWindowPosition();
  void setTitle(const QString &title);
  void trackDelay(const QString &text);
  void tlbPlayer_ButtonClick(QAction *button);
  void tlbOriginate_ButtonClick(QAction *button);
  void tlbTo_ButtonClick();
  // This window's choice of closing after its next send, written to the settings file too.
  void SetAutoClose(bool close);
  void Reply();
  void Forward();
  // A new message starts with neither address field filled and both toggles released.
  void ClearComposeFields();
  void StartNewRecording();
  void Check();
  void Send();
  void VMSave();
  void VMDelete();
  bool MarkMessage(const QString &state, const QString &waitText, const QString &failText);
  // VM Save and VM Delete are offered only for a message the configured mailbox may mark (its
  // own, or one that names no mailbox), each while its state is not the one last marked; a key
  // not offered says why in its tool tip.
  void UpdateMarkingKeys();
  // True when the settings a command needs can be used; otherwise says which are not set and
  // where, and offers the configuration.
  bool SettingsReady(const std::vector<NeededSetting> &needed, const QString &title);
  void mnuFileConfig_Click();
  void mnuAbout_Click();

  int iMode = 0;
  bool bLayoutBusy = false;
  // The received message the player layout shows; Reply empties sMessageFile, not this.
  QString sReceivedFile;
  // The state the server took last for the received message ("SAVE", "DELETE"), if any.
  QString m_markedState;
  bool m_endingAtOnce = false;
  // Startup runs: the program's end leaves the window to it.
  bool m_starting = false;
  // The message being composed, as the session's record of unknown changes names it (a Send
  // whose answer did not come may have delivered it).
  int m_composition = 0;
};

} // namespace zrk
