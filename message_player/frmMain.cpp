#include "message_player/frmMain.h"

#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"
#include "audio_media/SoundDevice.h"
#include "message_player/Email.h"
#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/ReceivedMessage.h"
#include "message_player/ServerChanges.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmAbout.h"
#include "message_player/frmAttachText.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMailboxList.h"
#include "message_player/frmProgress.h"
#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/PopControl.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/ToolBarKeys.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"
#include "platform/ui/WindowPlace.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtGlobal>

namespace zrk {

namespace {

using plat::ui::msgBox;
namespace mb = plat::ui;
using plat::mail::PopControl;

constexpr int kWindowWidth = 425; // 6375 twips
constexpr int kPopTimeout = 30;
const QString kCrLf = QStringLiteral("\r\n");
const QString kDeleted = QStringLiteral("Message Deleted on voice server");
const QString kSaved = QStringLiteral("Message marked as Saved on voice server");

QAction *addKey(QToolBar *bar, const char *caption, const char *key) {
  QAction *action = bar->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(key));
  action->setData(QString::fromLatin1(key));
  return action;
}

QLabel *newLabel(QWidget *parent, const QString &text, const char *name = nullptr) {
  auto *label = new QLabel(text, parent);
  if (name)
    label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The reasons shown for the connection failures of the network components.
QString connectReason(int number) {
  switch (number) {
  case 25051:
    return QStringLiteral("Network is down.");
  case 25052:
    return QStringLiteral("Network is unreachable..");
  case 25061:
    return QStringLiteral("Connection Timed Out.");
  case 25062:
    return QStringLiteral("Connection refused.");
  case 25065:
    return QStringLiteral("Host is down.");
  case 26002:
    return QStringLiteral("Host not found.");
  default:
    return {};
  }
}

// One POP exchange with the voice server: log on, one command, log off. The failure, if any,
// and whether it came at the log-on.
struct PopOutcome {
  bool ok = true;
  bool atLogon = false;
  // The settings the exchange needs that cannot be used (MissingSettings): nothing was tried.
  QString notSet;
  int number = 0;
  QString description;
  QString reply;
};

// The session's numbers for the messages composed, whichever window composes them.
int NextComposition() {
  static int last = 0;
  return ++last;
}

// leaving runs once the log-on is through, just before the command goes: from there on it may
// reach the server.
PopOutcome popCommand(QWidget *window, const QString &line,
                      const std::function<void()> &leaving = {}) {
  PopOutcome outcome;
  outcome.notSet = MissingSettings({{"Server"}});
  if (!outcome.notSet.isEmpty()) {
    outcome.ok = false;
    outcome.atLogon = true;
    return outcome;
  }
  PopControl pop;
  // Its waits are the window's whose command it runs.
  plat::ui::WaitGuard::belongsTo(&pop, window);
  try {
    pop.setWinsockLoaded(true);
    pop.setMailServer(SettingValue(QStringLiteral("Server")).trimmed());
    pop.setUser(QStringLiteral("ZRKPlayer"));
    pop.setPassword(SettingValue(QStringLiteral("POPPassword")));
    pop.setTimeout(kPopTimeout);
    outcome.atLogon = true;
    pop.setAction(PopControl::ActConnect);
    outcome.atLogon = false;
    if (leaving)
      leaving();
    pop.setCommand(line);
    outcome.reply = pop.LastReply();
    pop.setAction(PopControl::ActDisconnect);
  } catch (const plat::Error &e) {
    outcome.ok = false;
    outcome.number = e.number();
    outcome.description = e.description();
    outcome.reply = pop.LastReply();
  }
  return outcome;
}

} // namespace

frmMain::frmMain(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmMain"));
  m_composition = NextComposition();
  bAutoPlay = SettingFlag(QStringLiteral("AutoPlay"));
  buildWindow();
  objMC = std::make_unique<MediaControl>(this);
  // Without a sound input and output the null device would record the clock's silence, and Send
  // would deliver it as a message.
  if (plat::media::waveOutDeviceCount() < 1 || plat::media::waveInDeviceCount() < 1) {
    objMC->setRecordAllowed(false);
    if (QAction *record = media_panel::findKey(tlbMediaControl, QStringLiteral("RECORD")))
      record->setToolTip(QStringLiteral("No sound board detected: you can not record."));
  }
  objEmail = std::make_unique<Email>(this);
  objMailboxList = std::make_unique<MailboxList>(this);
  objMailboxList->setVpimCheck([this](const QString &sMailbox, QString &sVPIMAddress) {
    return func_bCheckVPIM(sMailbox, sVPIMAddress);
  });
  // The program's one end (a stop signal, say): the window unloads once nothing is open over
  // it; during the start-up, the start-up returns Ended instead.
  plat::ui::ProgramEnd::setFinish([this](int) {
    if (!m_starting)
      close();
  });
}

frmMain::~frmMain() {
  if (!plat::ui::ProgramEnd::finished())
    plat::ui::ProgramEnd::setFinish({});
}

void frmMain::buildWindow() {
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ProgramIcon());

  menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("menuBar"));
  mnuFile = menuBar->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileConfig = mnuFile->addAction(QStringLiteral("&Configuration..."));
  mnuFileConfig->setObjectName(QStringLiteral("mnuFileConfig"));
  mnuFile->addSeparator();
  mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
  mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
  mnuCheck = menuBar->addAction(QStringLiteral("Chec&k"));
  mnuCheck->setObjectName(QStringLiteral("mnuCheck"));
  mnuHelp = menuBar->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

  tlbOriginate = new QToolBar(this);
  tlbOriginate->setObjectName(QStringLiteral("tlbOriginate"));
  tlbOriginate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addKey(tlbOriginate, "Send", "SEND");
  addKey(tlbOriginate, "Check", "CHECK");
  addKey(tlbOriginate, "Urgent", "URGENT")->setCheckable(true);
  addKey(tlbOriginate, "Private", "PRIVATE")->setCheckable(true);

  tlbPlayer = new QToolBar(this);
  tlbPlayer->setObjectName(QStringLiteral("tlbPlayer"));
  tlbPlayer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addKey(tlbPlayer, "Reply", "REPLY");
  addKey(tlbPlayer, "Forward", "FORWARD");
  addKey(tlbPlayer, "VM Save", "SAVE");
  addKey(tlbPlayer, "VM Delete", "DELETE");
  tlbPlayer->setVisible(false);

  fmeOriginate = new QFrame(this);
  fmeOriginate->setObjectName(QStringLiteral("fmeOriginate"));
  fmeOriginate->setFrameShape(QFrame::NoFrame);
  tlbTo = new QToolBar(fmeOriginate);
  tlbTo->setObjectName(QStringLiteral("tlbTo"));
  tlbTo->setToolButtonStyle(Qt::ToolButtonTextOnly);
  addKey(tlbTo, "To mailbox:", "TO")->setToolTip(QStringLiteral("Address Book"));
  for (QToolBar *keys : {tlbOriginate, tlbPlayer, tlbTo})
    plat::ui::reachToolBarByKeyboard(keys);
  txtOriginatorTo = new QLineEdit(fmeOriginate);
  txtOriginatorTo->setObjectName(QStringLiteral("txtOriginatorTo"));
  txtToEmail = new QLineEdit(fmeOriginate);
  txtToEmail->setObjectName(QStringLiteral("txtToEmail"));
  txtOriginatorSubject = new QLineEdit(fmeOriginate);
  txtOriginatorSubject->setObjectName(QStringLiteral("txtOriginatorSubject"));
  auto *originate = new QGridLayout(fmeOriginate);
  originate->addWidget(tlbTo, 0, 0);
  originate->addWidget(txtOriginatorTo, 0, 1);
  originate->addWidget(newLabel(fmeOriginate, QStringLiteral("To e-mail: ")), 1, 0);
  originate->addWidget(txtToEmail, 1, 1);
  originate->addWidget(newLabel(fmeOriginate, QStringLiteral("Subject:")), 2, 0);
  originate->addWidget(txtOriginatorSubject, 2, 1);
  for (QLineEdit *box : {txtOriginatorTo, txtOriginatorSubject})
    box->installEventFilter(this);

  fmePlayer = new QFrame(this);
  fmePlayer->setObjectName(QStringLiteral("fmePlayer"));
  fmePlayer->setFrameShape(QFrame::NoFrame);
  fmePlayer->setAutoFillBackground(true);
  fmePlayer->setStyleSheet(QStringLiteral("QFrame#fmePlayer { background: black; }"
                                          "QLabel { background: black; color: white; }"
                                          "QLabel[value=\"true\"] { color: #00ff00; }"));
  auto *player = new QGridLayout(fmePlayer);
  const std::pair<const char *, QLabel **> rows[] = {{"To:", &lblPlayerTo},
                                                     {"From:", &lblPlayerFrom},
                                                     {"Subject:", &lblPlayerSubject},
                                                     {"Date:", &lblPlayerDate},
                                                     {"Status:", &lblPlayerStatus}};
  const char *names[] = {"lblPlayerTo", "lblPlayerFrom", "lblPlayerSubject", "lblPlayerDate",
                         "lblPlayerStatus"};
  int row = 0;
  for (const auto &[caption, label] : rows) {
    QLabel *name = newLabel(fmePlayer, QString::fromLatin1(caption));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *label = newLabel(fmePlayer, QString(), names[row]);
    (*label)->setProperty("value", true);
    (*label)->setTextFormat(Qt::PlainText);
    player->addWidget(name, row, 0);
    player->addWidget(*label, row, 1);
    ++row;
  }
  player->setColumnStretch(1, 1);
  fmePlayer->setVisible(false);

  fmeMediaControl = new QFrame(this);
  fmeMediaControl->setObjectName(QStringLiteral("fmeMediaControl"));
  fmeMediaControl->setFrameShape(QFrame::NoFrame);
  media_panel::buildControls(fmeMediaControl);
  tlbMediaControl = fmeMediaControl->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));

  auto *layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(tlbOriginate);
  layout->addWidget(tlbPlayer);
  layout->addWidget(fmeOriginate);
  layout->addWidget(fmePlayer);
  layout->addWidget(fmeMediaControl);
  // The window always fits the frames that show, so it ends exactly at the media frame.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  for (QFrame *frame : {fmeOriginate, fmePlayer, fmeMediaControl})
    frame->setFixedWidth(kWindowWidth);

  connect(tlbPlayer, &QToolBar::actionTriggered, this, &frmMain::tlbPlayer_ButtonClick);
  connect(tlbOriginate, &QToolBar::actionTriggered, this, &frmMain::tlbOriginate_ButtonClick);
  connect(tlbTo, &QToolBar::actionTriggered, this, &frmMain::tlbTo_ButtonClick);
  connect(mnuCheck, &QAction::triggered, this, &frmMain::Check);
  connect(mnuFileConfig, &QAction::triggered, this, &frmMain::mnuFileConfig_Click);
  connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
  connect(txtOriginatorSubject, &QLineEdit::textChanged, this, &frmMain::setTitle);
}

QAction *frmMain::Key(const QToolBar *toolbar, const QString &key) const {
  if (!toolbar)
    return nullptr;
  for (QAction *action : toolbar->actions())
    if (action->data().toString() == key)
      return action;
  return nullptr;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn)
    if (auto *box = qobject_cast<QLineEdit *>(watched))
      QTimer::singleShot(0, box, [box] { SelectAllText(box); });
  return QWidget::eventFilter(watched, event);
}

void frmMain::setTitle(const QString &title) {
  setWindowTitle(title);
  SetProgramTitle(title);
}

void frmMain::trackDelay(const QString &text) {
  if (SettingFlag(QStringLiteral("TrackDelay")))
    msgBox(this, text, mb::OKOnly, QStringLiteral("Tracking Delay"));
}

// ---- start-up --------------------------------------------------------------------------------

frmMain::StartMode frmMain::ReadCommandLine(const QString &commandLine, QString *path) {
  QString file = commandLine;
  if (file.size() > 1) {
    if (file.startsWith(u'"'))
      file.remove(0, 1);
    if (file.endsWith(u'"'))
      file.chop(1);
  }
  if (path)
    *path = file;
  const QString head = commandLine.left(2).toUpper();
  if (commandLine.size() >= 2 && (head == QLatin1String("/C") || head == QLatin1String("\\C"))) {
    if (commandLine.size() == 2 || !QFileInfo(file).isFile())
      return StartMode::Configuration;
  }
  if (file.isEmpty() || !QFileInfo(file).isFile())
    return StartMode::Originate;
  return StartMode::Player;
}

frmMain::StartResult frmMain::Startup(const QList<QByteArray> &arguments) {
  return Startup(CommandLineText(arguments));
}

frmMain::StartResult frmMain::Startup(const QString &commandLine) {
  m_starting = true;
  StartResult result = StartupSteps(commandLine);
  m_starting = false;
  // An end asked for during the start-up (a stop signal while a box was open) ends it here.
  if (result == StartResult::Running && plat::ui::ProgramEnd::pending()) {
    close();
    return StartResult::Ended;
  }
  return result;
}

frmMain::StartResult frmMain::StartupSteps(const QString &commandLine) {
  // Every setting is read once here, so that those that do not read are named together, once,
  // before any command uses them.
  const QStringList unread = ReadEverySetting();
  if (!unread.isEmpty())
    msgBox(this, UnreadSettingsText(unread), mb::Exclamation, ProgramTitle());
  trackDelay(QStringLiteral("Delay Track: ZRKPlayer is started."));
  if (plat::ui::ProgramEnd::pending())
    return StartResult::Ended;
  RestoreWindowPosition();

  QString path;
  const StartMode mode = ReadCommandLine(commandLine, &path);
  if (mode == StartMode::Configuration) {
    frmConfig config(this);
    config.exec();
    // The program's end closed the window: nothing more to tell.
    if (!plat::ui::ProgramEnd::pending())
      msgBox(this, QStringLiteral("unloading"), mb::OKOnly, ProgramTitle());
    close();
    return StartResult::Ended;
  }
  SetAutoClose(true);
  // Nothing records or plays without a sound board: said at the start, as the suite's other
  // programs say it.
  if (!objMC->recordAllowed()) {
    TellMissingSoundDevice(this);
    if (plat::ui::ProgramEnd::pending())
      return StartResult::Ended;
  }

  if (mode == StartMode::Originate) {
    SetMode(0);
    ClearComposeFields();
    setTitle(QStringLiteral("New Message"));
    txtOriginatorSubject->setText(QStringLiteral("New Message"));
    show();
    {
      // The window paints before the recording starts; a close meanwhile waits for it.
      const plat::ui::WaitGuard painting(this);
      plat::ui::doEvents(this);
    }
    sNewRecording = TempFileName(QStringLiteral("VoiceMsg.wav"));
    objMC->RecordWaveFile(sNewRecording);
    txtOriginatorTo->setFocus();
    return StartResult::Running;
  }

  SetMode(1);
  sMessageFile = path;
  sReceivedFile = path;
  QElapsedTimer clock;
  clock.start();
  GetMessageInfo(sMessageFile);
  trackDelay(QStringLiteral("Delay Track: ReadAudioInfo=%1 secs").arg(clock.elapsed() / 1000));
  setTitle(lblPlayerSubject->text());
  if (ReceivedMessage(lblPlayerTo->text(), lblPlayerSubject->text()).id().isEmpty()) {
    // The message cannot be marked on the server.
    for (const char *key : {"SAVE", "DELETE"})
      if (QAction *button = Key(tlbPlayer, QString::fromLatin1(key)))
        tlbPlayer->removeAction(button);
  }
  UpdateMarkingKeys();
  show();
  clock.restart();
  if (!objMC->LoadWaveFile(sMessageFile, bAutoPlay)) {
    msgBox(this, QStringLiteral("Cannot Load File: %1.").arg(GivenPath(sMessageFile)), mb::Critical,
           ProgramTitle());
    sMessageFile.clear();
    m_endingAtOnce = true;
    return StartResult::Failed;
  }
  trackDelay(QStringLiteral("Delay Track: LoadWaveFile=%1 secs").arg(clock.elapsed() / 1000));
  return StartResult::Running;
}

void frmMain::SetMode(int mode) {
  if (bLayoutBusy)
    return;
  bLayoutBusy = true;
  iMode = mode;
  fmeOriginate->setVisible(mode == 0);
  tlbOriginate->setVisible(mode == 0);
  fmePlayer->setVisible(mode == 1);
  tlbPlayer->setVisible(mode == 1);
  for (const char *key : {"RECORD", "CLEAR"})
    if (QAction *action = media_panel::findKey(tlbMediaControl, QString::fromLatin1(key)))
      action->setVisible(mode == 0);
  adjustSize();
  bLayoutBusy = false;
}

void frmMain::RestoreWindowPosition() {
  adjustSize();
  // A place with either half unreadable is no place: the window is centred, as for "Default".
  const std::optional<QString> left = ReadSetting(QStringLiteral("FormLeft"));
  const std::optional<QString> top = ReadSetting(QStringLiteral("FormTop"));
  const QScreen *screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  bool leftOk = false;
  bool topOk = false;
  const double leftTwips = left ? left->trimmed().toDouble(&leftOk) : 0;
  const double topTwips = top ? top->trimmed().toDouble(&topOk) : 0;
  if (!leftOk || !topOk) {
    CenterForm(this);
    return;
  }
  const int x = plat::ui::twipsToPixelsX(leftTwips);
  const int y = plat::ui::twipsToPixelsY(topTwips);
  if (x < 0 || x > area.width() || y < 0 || y > area.height()) {
    CenterForm(this);
    return;
  }
  // FormLeft and FormTop are the frame's place, as the window manager shows it.
  plat::ui::placeFrame(this, QPoint(x, y));
}

// ---- closing ---------------------------------------------------------------------------------

void frmMain::changeEvent(QEvent *event) {
  // Another player's configuration may have set another mailbox meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && iMode == 1)
    UpdateMarkingKeys();
  QWidget::changeEvent(event);
}

void frmMain::closeEvent(QCloseEvent *event) {
  if (m_endingAtOnce || !objMC) {
    event->accept();
    return;
  }
  objMC->StopWaveFile();
  // The program's end asks nothing; an end that comes while the question is open closes it and
  // the window goes all the same.
  if (!plat::ui::ProgramEnd::pending() && !sNewRecording.isEmpty() && objMC->WaveLength() > 0 &&
      msgBox(this, QStringLiteral("Do you want to cancel the current message?"),
             mb::YesNoCancel | mb::Exclamation, ProgramTitle()) != mb::Yes &&
      !plat::ui::ProgramEnd::pending()) {
    event->ignore();
    return;
  }
  if (!objMC) // unloaded while the question was open
    return;
  objMC->CloseWaveFile();
  DeleteFileSafe(sNewRecording);
  objMC.reset();
  objEmail.reset();
  objMailboxList.reset();
  try {
    const QPoint place = plat::ui::framePosition(this);
    SaveSettingValues(
        {{QStringLiteral("FormLeft"), QString::number(qRound(plat::ui::pixelsToTwipsX(place.x())))},
         {QStringLiteral("FormTop"),
          QString::number(qRound(plat::ui::pixelsToTwipsY(place.y())))}});
  } catch (const plat::Error &e) {
    // The window closes all the same, at its earlier place next time; a box would hold the close,
    // so the player's log (its standard error) says why.
    qWarning("ZRKPlayer: the window's place was not stored: %s", qUtf8Printable(e.description()));
  }
  event->accept();
}

// ---- menus -----------------------------------------------------------------------------------

void frmMain::mnuFileConfig_Click() {
  if (objMC)
    objMC->StopWaveFile();
  frmConfig config(this);
  // Its OK stores the file's AutoCloseFlag as "True": this window's own choice follows.
  if (config.exec() == QDialog::Accepted)
    bAutoClose = true;
  UpdateMarkingKeys();
}

bool frmMain::SettingsReady(const std::vector<NeededSetting> &needed, const QString &title) {
  const QString missing = MissingSettings(needed);
  if (missing.isEmpty())
    return true;
  if (msgBox(this, missing + kCrLf + QStringLiteral("Open the configuration now?"),
             mb::YesNo | mb::Exclamation | mb::DefaultButton2, title) == mb::Yes &&
      !plat::ui::ProgramEnd::pending())
    mnuFileConfig_Click();
  return false;
}

void frmMain::mnuAbout_Click() {
  frmAbout about(this);
  about.exec();
}

// ---- received message ------------------------------------------------------------------------

void frmMain::GetMessageInfo(const QString &path) {
  try {
    // Read where the file lies: the user's folder may be read-only, and a read leaves it as it
    // was.
    plat::audio::AudioInformation info;
    info.readFromFile(path);
    lblPlayerTo->setText(info.to());
    lblPlayerFrom->setText(info.from());
    lblPlayerSubject->setText(info.subject());
    lblPlayerDate->setText(info.date());
    QDateTime stamp;
    if (info.date().size() == 19 && ParseDateStamp(info.date(), stamp)) {
      // The time is formatted with its date, so a zone name in the form is the date's own.
      const QLocale locale;
      lblPlayerDate->setText(locale.toString(stamp.date(), QLocale::LongFormat) + u' ' +
                             locale.toString(stamp, locale.timeFormat(QLocale::LongFormat)));
    }
    QString status;
    if (info.flags() & plat::audio::AudioInformation::FlagUrgent)
      status += QStringLiteral("Urgent ");
    if (info.flags() & plat::audio::AudioInformation::FlagPrivate)
      status += QStringLiteral("Private ");
    if (info.flags() & plat::audio::AudioInformation::FlagNew)
      status += QStringLiteral("New ");
    lblPlayerStatus->setText(status);
  } catch (const plat::Error &) {
    // A file without readable information shows what could be read.
  }
}

bool frmMain::HasMessageTag(const QString &subject) {
  for (const QString &part : subject.split(u';'))
    if (part.left(3) == QLatin1String(" [V") || part == QLatin1String("[V"))
      return true;
  return false;
}

QString frmMain::GetMessageTag(const QString &subject, const QString &defaultValue) {
  // A reply stored before replies dropped the received tag reads "RE: x; [V3]; [V7]": the last
  // tag is its own.
  const QStringList parts = subject.split(u';');
  for (auto part = parts.crbegin(); part != parts.crend(); ++part)
    if (part->left(3).trimmed() == QLatin1String("[V")) {
      QString id = part->mid(2);
      id.chop(1);
      return id;
    }
  return defaultValue;
}

QString frmMain::StripMessageTags(const QString &subject) {
  static const QRegularExpression tag(QStringLiteral("^\\s*\\[V\\d+\\]\\s*$"));
  QStringList kept;
  for (const QString &part : subject.split(u';'))
    if (!tag.match(part).hasMatch())
      kept << part;
  return kept.join(u';').trimmed();
}

void frmMain::ShowMessageState(const QString &state) {
  QString outcome;
  if (state == QLatin1String("DELETE"))
    outcome = kDeleted;
  else if (state == QLatin1String("SAVE"))
    outcome = kSaved;
  else
    return;
  static const char *combos[] = {
      "Urgent ",      "Private ",           "New ", "Urgent Private ", "Urgent New ",
      "Private New ", "Urgent Private New "};
  const QString label = lblPlayerStatus->text();
  QString flags;
  for (const char *combo : combos) {
    const QString c = QString::fromLatin1(combo);
    if (label == c || label == c + QStringLiteral("- ") + kDeleted ||
        label == c + QStringLiteral("- ") + kSaved) {
      flags = c;
      break;
    }
  }
  lblPlayerStatus->setText(flags.isEmpty() ? outcome : flags + QStringLiteral("- ") + outcome);
}

bool frmMain::SetMessageState(const QString &state, const QString &id,
                              const std::function<void()> &leaving) {
  const QString server = SettingValue(QStringLiteral("Server"));
  const QString target = id + QStringLiteral(".ZRK");
  const QString line = QStringLiteral("XMSGSTATE ") + target + u' ' + state;
  const ServerChange change =
      state == QLatin1String("DELETE") ? ServerChange::MarkDeleted : ServerChange::MarkSaved;
  bool left = false;
  const PopOutcome outcome = popCommand(this, line, [&left, &leaving] {
    left = true;
    if (leaving)
      leaving();
  });
  // The server's own answer (a refusal too) settles the message's marking; none, once the line
  // may have left, keeps it unknown for the session.
  if (left && (outcome.ok || outcome.number == plat::mail::ErrPopRefused))
    SettleChange(change, target);
  else if (left && plat::net::changeOutcome(outcome.number) != plat::net::ChangeOutcome::Refused)
    KeepUnknown(change, target, line);
  if (!outcome.ok) {
    const QString title = QStringLiteral("Error Sending request");
    const QString reason = outcome.atLogon ? connectReason(outcome.number) : QString();
    if (!outcome.notSet.isEmpty()) {
      msgBox(this, outcome.notSet, mb::Exclamation, title);
    } else if (!reason.isEmpty()) {
      msgBox(this, QStringLiteral("Could not connect to server: %1.").arg(server) + kCrLf + reason,
             mb::Exclamation, title);
    } else if (outcome.number == plat::mail::ErrPopRefused ||
               outcome.number == plat::mail::ErrOutOfStep) {
      // The refusal is told with the server's own line, so the user knows what happened; an
      // answer out of step (found at the log-off) is no answer to the marking.
      const QString what = outcome.atLogon ? QStringLiteral("The voice server refused the log-on.")
                           : state == QLatin1String("DELETE")
                               ? QStringLiteral("Message may not have been Deleted.")
                               : QStringLiteral("Message may not have been saved.");
      msgBox(this,
             what + kCrLf +
                 (outcome.number == plat::mail::ErrOutOfStep ? outcome.description : outcome.reply),
             mb::Exclamation, title);
    } else if (!outcome.atLogon && outcome.number != plat::mail::ErrInterrupted &&
               plat::net::changeOutcome(outcome.number) == plat::net::ChangeOutcome::Unknown) {
      // The marking left and no answer of its own came back: the server may have applied it.
      // Marking again is harmless, so the key stays for a retry.
      msgBox(this,
             (state == QLatin1String("DELETE")
                  ? QStringLiteral("Message may or may not have been Deleted: the voice server "
                                   "did not confirm it.")
                  : QStringLiteral("Message may or may not have been saved: the voice server did "
                                   "not confirm it.")) +
                 kCrLf + outcome.description,
             mb::Exclamation, title);
    } else if (outcome.number != plat::mail::ErrInterrupted) {
      msgBox(this,
             QStringLiteral("Could not ") + state + QStringLiteral(" message.") + kCrLf +
                 outcome.description + kCrLf + QStringLiteral(" Error # ") +
                 QString::number(outcome.number),
             mb::Exclamation, title);
    }
    return false;
  }
  ShowMessageState(state);
  m_markedState = state;
  UpdateMarkingKeys();
  return true;
}

void frmMain::UpdateMarkingKeys() {
  QAction *save = Key(tlbPlayer, QStringLiteral("SAVE"));
  QAction *del = Key(tlbPlayer, QStringLiteral("DELETE"));
  if (!save || !del)
    return;
  const ReceivedMessage message(lblPlayerTo->text(), lblPlayerSubject->text(),
                                ShownSetting(QStringLiteral("Server")));
  const QString configured = ShownSetting(QStringLiteral("Mailbox"));
  // A message of a mailbox while none is set stays offered: the key names the missing setting.
  const QString refusal =
      message.owner() == ReceivedMessage::Owner::Mailbox && configured.trimmed().isEmpty()
          ? QString()
          : message.MarkRefusal(configured);
  save->setEnabled(refusal.isEmpty() && m_markedState != QLatin1String("SAVE"));
  del->setEnabled(refusal.isEmpty() && m_markedState != QLatin1String("DELETE"));
  save->setToolTip(refusal.isEmpty() ? QStringLiteral("VM Save") : refusal);
  del->setToolTip(refusal.isEmpty() ? QStringLiteral("VM Delete") : refusal);
}

bool frmMain::func_bCheckVPIM(const QString &sMailbox, QString &sVPIMAddress) {
  sVPIMAddress.clear();
  QString mailbox = sMailbox;
  const QString title = QStringLiteral("Error Sending request");
  if (mailbox.contains(u'(')) {
    const qsizetype open = mailbox.indexOf(u'(');
    const qsizetype close = mailbox.indexOf(u')');
    if (close < open) {
      msgBox(this, QStringLiteral("Error # 5:Invalid procedure call or argument"), mb::Exclamation,
             title);
      return false;
    }
    mailbox = mailbox.mid(open + 1, close - open - 1);
  }
  const PopOutcome outcome = popCommand(this, QStringLiteral("XVPIMCHECK ") + mailbox);
  if (!outcome.ok) {
    const QString reason = connectReason(outcome.number);
    if (!outcome.notSet.isEmpty())
      msgBox(this, outcome.notSet, mb::Exclamation, title);
    else if (!reason.isEmpty())
      msgBox(this,
             QStringLiteral("Could not connect to server: %1.")
                     .arg(SettingValue(QStringLiteral("Server"))) +
                 kCrLf + reason,
             mb::Exclamation, title);
    // A refused log-on or number gives False in silence: the caller reports the number as
    // not resolved.
    else if (outcome.number != plat::mail::ErrPopRefused &&
             outcome.number != plat::mail::ErrInterrupted)
      msgBox(this, QStringLiteral("Error # %1:").arg(outcome.number) + outcome.description,
             mb::Exclamation, title);
    return false;
  }
  if (outcome.reply.startsWith(QLatin1String("+Ok"))) {
    sVPIMAddress = outcome.reply.mid(4);
    return true;
  }
  return false;
}

// ---- VM Save and VM Delete -------------------------------------------------------------------

void frmMain::tlbPlayer_ButtonClick(QAction *button) {
  // While the server is being asked, the keys wait for the answer.
  if (plat::ui::WaitGuard::busy(this))
    return;
  const QString key = button->data().toString();
  if (key == QLatin1String("SAVE"))
    VMSave();
  else if (key == QLatin1String("DELETE"))
    VMDelete();
  else if (key == QLatin1String("REPLY"))
    Reply();
  else if (key == QLatin1String("FORWARD"))
    Forward();
}

bool frmMain::MarkMessage(const QString &state, const QString &waitText, const QString &failText) {
  const ReceivedMessage message(lblPlayerTo->text(), lblPlayerSubject->text(),
                                SettingValue(QStringLiteral("Server")));
  const QString id = message.id();
  // No change to the server starts once the program is ending.
  if (id.isEmpty() || plat::ui::ProgramEnd::pending())
    return false;
  // Only a message of the configured mailbox is marked, as the setting stands now (another
  // player's configuration may have changed it): the server takes any player's marking of any
  // message, so the player is the one to check.
  const QString title =
      state == QLatin1String("SAVE") ? QStringLiteral("VM Save") : QStringLiteral("VM Delete");
  std::vector<NeededSetting> needed = {{"Server"}};
  if (message.owner() == ReceivedMessage::Owner::Mailbox)
    needed.push_back({"Mailbox"});
  if (!SettingsReady(needed, title))
    return false;
  const QString refusal = message.MarkRefusal(SettingValue(QStringLiteral("Mailbox")));
  if (!refusal.isEmpty()) {
    msgBox(this, refusal + kCrLf + QStringLiteral("Nothing was marked on the voice server."),
           mb::Exclamation, title);
    UpdateMarkingKeys();
    return false;
  }
  bool ok = false;
  {
    // A close meanwhile (File > Exit too) waits for the server's answer, with the notice.
    plat::ui::WaitGuard wait(this, state);
    if (!wait.started())
      return false;
    frmProgress progress(this);
    progress.setWindowTitle(waitText);
    progress.SetCaption(waitText);
    progress.ProgressBar->setVisible(false);
    progress.HideCancel();
    progress.setWindowModality(Qt::NonModal);
    progress.show();
    plat::ui::doEvents(this);
    // Until the log-on is through nothing reaches the server: a close cuts the wait at once.
    // Once the marking leaves it changes the server, and a close waits for its outcome (at most
    // the reply time-out) and the outcome's box.
    ok = SetMessageState(state, id, [&wait] { wait.holdForChange(); });
    if (!ok)
      progress.SetCaption(failText);
  }
  return ok;
}

void frmMain::VMSave() {
  if (!MarkMessage(QStringLiteral("SAVE"), QStringLiteral("Saving ..."),
                   QStringLiteral("Message may not have been saved.")))
    return; // a failed marking leaves the window open, whatever AutoCloseSave says
  if (SettingFlag(QStringLiteral("AutoCloseSave")))
    close();
}

void frmMain::VMDelete() {
  bool yes = true;
  if (SettingFlag(QStringLiteral("ConfirmDelete")))
    yes = msgBox(this,
                 QStringLiteral("Do you want to mark this message ") + kCrLf +
                     QStringLiteral("as deleted on the voice server?") + kCrLf,
                 mb::YesNo | mb::Question,
                 QStringLiteral("Delete Message on Voice Server?")) == mb::Yes;
  if (plat::ui::ProgramEnd::pending())
    return;
  if (yes) {
    if (!HasMessageTag(lblPlayerSubject->text()))
      return;
    if (!MarkMessage(QStringLiteral("DELETE"), QStringLiteral("Deleting ..."),
                     QStringLiteral("Message may not have been Deleted.")))
      return;
  }
  if (SettingFlag(QStringLiteral("AutoCloseDel")))
    close();
}

} // namespace zrk

// ---- composing -------------------------------------------------------------------------------

namespace zrk {

namespace {

bool isTrue(const QString &key) {
  return SettingFlag(key);
}

// The part after the last "(", or the whole text when there is none.
QString afterLastParenthesis(const QString &text) {
  return text.mid(text.lastIndexOf(u'(') + 1);
}

} // namespace

void frmMain::SetAutoClose(bool close) {
  bAutoClose = close;
  try {
    SaveSettingValue(QStringLiteral("AutoCloseFlag"),
                     close ? QStringLiteral("True") : QStringLiteral("False"));
  } catch (const plat::Error &) {
    // The window's own choice stands all the same.
  }
}

QString frmMain::StripSubjectPrefix(const QString &subject) {
  QString s = subject;
  if (s.size() >= 3 && s.left(3).toUpper() == QLatin1String("RE:"))
    s = s.mid(3).trimmed();
  if (s.size() >= 3 && s.left(3).toUpper() == QLatin1String("FW:"))
    s = s.mid(3).trimmed();
  if (s.size() >= 4 && s.left(4).toUpper() == QLatin1String("FWD:"))
    s = s.mid(4).trimmed();
  return s;
}

bool frmMain::IsSameMailbox(const QString &to, const QString &from) {
  // Without both texts there is nothing to compare, and no mailbox to name in the question.
  if (to.trimmed().isEmpty() || from.trimmed().isEmpty())
    return false;
  return afterLastParenthesis(to) == afterLastParenthesis(from);
}

bool frmMain::CheckEmailAddresses(QString &text) {
  constexpr int kMaxAddresses = 100;
  QString rest = text;
  rest.replace(u';', u',');
  rest.replace(QStringLiteral(" ,"), QStringLiteral(","));
  rest.replace(QStringLiteral(", "), QStringLiteral(","));
  rest.replace(u' ', u',');
  rest.replace(QStringLiteral(",,"), QStringLiteral(","));
  QStringList addresses;
  while (rest.contains(u',') && addresses.size() < kMaxAddresses) {
    const qsizetype comma = rest.indexOf(u',');
    const QString address = rest.left(comma).trimmed();
    if (!address.isEmpty())
      addresses << address;
    rest = rest.mid(comma + 1).trimmed();
  }
  if (!rest.isEmpty() && addresses.size() < kMaxAddresses)
    addresses << rest;
  if (addresses.isEmpty()) {
    text = QStringLiteral("No e-mail addresses found.");
    return false;
  }
  // The mail service asks no server for SMTPUTF8: an address travels in ASCII or not at all.
  plat::ui::TextRule asciiOnly;
  asciiOnly.windows1252 = false;
  asciiOnly.ascii = true;
  for (const QString &address : addresses) {
    const qsizetype at = address.indexOf(u'@');
    QString reason;
    if (at < 0)
      reason = QStringLiteral("> missing '@' sign.");
    else if (at == 0)
      reason = QStringLiteral("> missing name before '@'.");
    else if (at == address.size() - 1)
      reason = QStringLiteral("> missing domain name after '@'.");
    else if (!plat::ui::refusedCharacter(address, asciiOnly).isNull())
      reason = QStringLiteral("> holds a character that cannot be sent.");
    if (!reason.isEmpty()) {
      text = u'<' + address + reason;
      return false;
    }
  }
  text = addresses.join(QStringLiteral(", "));
  return true;
}

void frmMain::StartNewRecording() {
  sNewRecording = TempFileName(QStringLiteral("VoiceMsg.wav"));
  txtOriginatorTo->setFocus();
  objMC->RecordWaveFile(sNewRecording);
}

void frmMain::ClearComposeFields() {
  // After a send that left the window open, the last message's addresses and toggles are still
  // there. What follows is another message: an earlier one's unknown delivery is not its own.
  m_composition = NextComposition();
  txtOriginatorTo->clear();
  txtToEmail->clear();
  if (objMailboxList)
    objMailboxList->ForgetRecipients();
  for (const char *toggle : {"URGENT", "PRIVATE"})
    Key(tlbOriginate, QString::fromLatin1(toggle))->setChecked(false);
}

void frmMain::Reply() {
  if (!objMC)
    return;
  SetAutoClose(isTrue(QStringLiteral("AutoCloseReply")));
  if (IsSameMailbox(lblPlayerTo->text(), lblPlayerFrom->text())) {
    const QString part = afterLastParenthesis(lblPlayerTo->text());
    const QString mailbox = part.left(part.size() - 1);
    if (msgBox(this,
               QStringLiteral("You are replying to a message left in your voice mailbox ") + kCrLf +
                   QStringLiteral("by an unknown caller, so there is no address to reply to.") +
                   kCrLf + QStringLiteral(" ") + kCrLf +
                   QStringLiteral("Do you want to go ahead and send the") + kCrLf +
                   QStringLiteral("reply back to your own voice mailbox?") + kCrLf,
               mb::YesNo | mb::Question,
               QStringLiteral("Reply to MailBox ") + mailbox + QStringLiteral(" ?")) != mb::Yes ||
        plat::ui::ProgramEnd::pending())
      return;
  }
  objMC->CloseWaveFile();
  SetMode(0);
  ClearComposeFields();
  const QString from = lblPlayerFrom->text();
  if (from.contains(u'@')) {
    txtToEmail->setText(from);
  } else {
    txtOriginatorTo->setText(from);
    // The reply goes to the mailbox that sent the message, whatever its name holds or has
    // become in the list: the sender's text is shown, never resolved again.
    const QString part = afterLastParenthesis(from);
    const QString mailbox = part.endsWith(u')') ? part.chopped(1).trimmed() : QString();
    if (from.contains(u'(') && SafeCLng(mailbox) >= 0 && !mailbox.contains(u'.'))
      objMailboxList->ChooseRecipient(from, mailbox);
  }
  txtOriginatorSubject->setText(QStringLiteral("RE: ") +
                                StripSubjectPrefix(StripMessageTags(lblPlayerSubject->text())));
  sMessageFile.clear();
  StartNewRecording();
}

void frmMain::Forward() {
  if (!objMC)
    return;
  SetAutoClose(isTrue(QStringLiteral("AutoCloseFwd")));
  objMC->CloseWaveFile();
  SetMode(0);
  ClearComposeFields();
  txtOriginatorSubject->setText(QStringLiteral("FW: ") +
                                StripSubjectPrefix(StripMessageTags(lblPlayerSubject->text())));
  const QString status = lblPlayerStatus->text();
  if (status.contains(QLatin1String("Private"), Qt::CaseInsensitive))
    Key(tlbOriginate, QStringLiteral("PRIVATE"))->setChecked(true);
  if (status.contains(QLatin1String("Urgent"), Qt::CaseInsensitive))
    Key(tlbOriginate, QStringLiteral("URGENT"))->setChecked(true);
  StartNewRecording();
}

void frmMain::tlbOriginate_ButtonClick(QAction *button) {
  if (plat::ui::WaitGuard::busy(this))
    return;
  const QString key = button->data().toString();
  if (key == QLatin1String("SEND"))
    Send();
  else if (key == QLatin1String("CHECK"))
    Check();
}

void frmMain::tlbTo_ButtonClick() {
  if (!objMC || plat::ui::WaitGuard::busy(this))
    return;
  // The list window uses the window's mailbox list, so the window waits for it.
  const plat::ui::WaitGuard wait(this, QStringLiteral("To"));
  objMC->StopWaveFile();
  frmMailboxList list(*this);
  // A close of the player during the list's download is carried out without the To window
  // opening over it; Escape during it left the To command, so the window does not open either.
  if (wait.closeHeld() || plat::ui::WaitGuard::cutShort(this))
    return;
  list.exec();
}

void frmMain::Check() {
  // One exchange with the server at a time: the mailbox list and the marking share it. A close
  // meanwhile waits, so the list outlives its download.
  if (!objMailboxList || plat::ui::WaitGuard::busy(this))
    return;
  const plat::ui::WaitGuard wait(this, QStringLiteral("Check"));
  txtToEmail->setText(txtToEmail->text().trimmed());
  if (!txtToEmail->text().isEmpty()) {
    QString list = txtToEmail->text();
    if (CheckEmailAddresses(list))
      txtToEmail->setText(list);
    else
      msgBox(this, QStringLiteral("Cannot resolve e-mail address: ") + kCrLf + list,
             mb::Exclamation, QStringLiteral("Check E-Mail Address"));
  }
  if (txtOriginatorTo->text().trimmed().isEmpty())
    return;
  QString to = txtOriginatorTo->text();
  const QString failed = objMailboxList->ResolveToList(to);
  txtOriginatorTo->setText(to);
  if (!failed.isEmpty())
    msgBox(this, QStringLiteral("Cannot resolve mailbox: ") + failed, mb::Exclamation,
           QStringLiteral("Check Mailboxes"));
  SelectAllText(txtOriginatorTo);
}

void frmMain::Send() {
  if (!objMC || !objEmail || !objMailboxList || plat::ui::WaitGuard::busy(this))
    return;
  // A close meanwhile cuts the send short at whichever step it is (the transfer's own Cancel) so
  // the list and the e-mail outlive it; the recording and the addresses it sends stay as they
  // are until it is over.
  plat::ui::WaitGuard wait(this, QStringLiteral("Send"));
  wait.disable({fmeMediaControl, fmeOriginate});
  if (txtOriginatorTo->text().trimmed().isEmpty() && txtToEmail->text().trimmed().isEmpty()) {
    msgBox(this,
           QStringLiteral("Address List is empty.  Please specify either a mailbox or e-mail "
                          "address."),
           mb::Exclamation, ProgramTitle());
    return;
  }
  // A forward without a preamble sends no recording; the slot keeps its file until the message
  // has gone, so a check that fails leaves the window ready to record one.
  bool withRecording = true;
  if (objMC->WaveLength() == 0) {
    // Without a sound board no recording can be made: the user is not asked for one.
    if (sMessageFile.isEmpty()) {
      msgBox(this,
             objMC->recordAllowed()
                 ? QStringLiteral("There is nothing to send - Please record your message.")
                 : QStringLiteral("There is nothing to send - No sound board detected, so no "
                                  "message can be recorded."),
             mb::OKOnly, QStringLiteral("Empty Message"));
      return;
    }
    if (objMC->recordAllowed() &&
        msgBox(this, QStringLiteral("Forward message without recording a preamble message?"),
               mb::OKCancel | mb::Exclamation, QStringLiteral("Forward Message")) != mb::OK)
      return;
    withRecording = false;
  }
  const QString composed = QString::number(m_composition);
  if (UnknownChangeOf(ServerChange::Send, composed) != nullptr &&
      msgBox(this,
             QStringLiteral("This message may already have been delivered: the server did not "
                            "confirm it.") +
                 kCrLf + QStringLiteral("Send it again?"),
             mb::YesNo | mb::Question | mb::DefaultButton2,
             QStringLiteral("Send Message")) != mb::Yes)
    return;
  txtToEmail->setText(txtToEmail->text().trimmed());
  if (!txtToEmail->text().isEmpty()) {
    QString list = txtToEmail->text();
    if (!CheckEmailAddresses(list)) {
      msgBox(this, QStringLiteral("Cannot resolve e-mail address: ") + kCrLf + list,
             mb::Exclamation, QStringLiteral("Check E-Mail Address"));
      return;
    }
    txtToEmail->setText(list);
    if (SettingValue(QStringLiteral("ReturnAddress")).trimmed().isEmpty()) {
      msgBox(this,
             QStringLiteral("Before sending to external e-mail addresses,") + kCrLf +
                 QStringLiteral("you must specify a reply to address in File - Configuration."),
             mb::OKOnly, QStringLiteral("No return Address"));
      return;
    }
  }
  // The message goes from the configured mailbox at the configured server; a return address that
  // cannot be used would leave out the one the user set.
  if (!SettingsReady({{"Server"}, {"Mailbox"}, {"ReturnAddress", false}}, ProgramTitle()))
    return;
  if (!txtOriginatorTo->text().isEmpty()) {
    QString to = txtOriginatorTo->text();
    const QString failed = objMailboxList->ResolveToList(to);
    txtOriginatorTo->setText(to);
    if (!failed.isEmpty()) {
      msgBox(this, QStringLiteral("Cannot resolve mailbox: ") + failed, mb::Exclamation,
             QStringLiteral("Check Mailboxes"));
      return;
    }
  }

  objMC->SaveWaveFile();
  objMC->CloseWaveFile();
  const QString recording = withRecording ? sNewRecording : QString();
  const bool urgent = Key(tlbOriginate, QStringLiteral("URGENT"))->isChecked();
  const bool isPrivate = Key(tlbOriginate, QStringLiteral("PRIVATE"))->isChecked();
  sTextToAttach.clear();

  // After a failed send the recording goes back into the panel, so that Send can be tried again;
  // an empty one stays ready for the Record key.
  const auto keepRecording = [this, withRecording] {
    if (!objMC || sNewRecording.isEmpty())
      return;
    if (!withRecording)
      objMC->RecordWaveFile(sNewRecording);
    else if (QFileInfo::exists(sNewRecording))
      objMC->LoadWaveFile(sNewRecording, false);
  };
  if (!txtToEmail->text().isEmpty()) {
    if (!sMessageFile.isEmpty())
      sTextToAttach = QStringLiteral("The original message was received: ") + lblPlayerDate->text();
    frmAttachText attach(sTextToAttach, this);
    attach.exec();
    if (sTextToAttach == QLatin1String("%CANCEL%") || plat::ui::ProgramEnd::pending()) {
      keepRecording();
      return;
    }
  }

  // No change to the server starts once the program is ending (its end closed a question).
  if (plat::ui::ProgramEnd::pending()) {
    keepRecording();
    return;
  }
  if (!objEmail->SendEmail(objMailboxList->ToMailboxes(txtOriginatorTo->text()), txtToEmail->text(),
                           txtOriginatorSubject->text(), recording, sMessageFile, urgent, isPrivate,
                           sTextToAttach)) {
    // A message the server may hold is not sent again unasked: the next Send asks first.
    if (objEmail->lastOutcome() == plat::net::ChangeOutcome::Unknown)
      KeepUnknown(ServerChange::Send, composed,
                  txtOriginatorTo->text() + u';' + txtToEmail->text() + u';' +
                      txtOriginatorSubject->text());
    keepRecording();
    return;
  }
  SettleChange(ServerChange::Send, composed);
  objMC->CloseWaveFile();
  DeleteFileSafe(sNewRecording);
  sNewRecording.clear();
  wait.end(); // its own close is not held
  if (bAutoClose) {
    close();
    return;
  }
  // Back to the received message as the player shows it, ready to play and to be forwarded.
  SetMode(1);
  setTitle(lblPlayerSubject->text());
  sMessageFile = sReceivedFile;
  if (!sMessageFile.isEmpty())
    objMC->LoadWaveFile(sMessageFile, false);
}

} // namespace zrk
