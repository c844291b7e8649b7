#include "call_client/console/frmMain.h"

#include "call_client/console/CaptionButton.h"
#include "call_client/console/frmAbout.h"
#include "call_client/console/modTimer.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/clsFTPPort.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modConfigHooks.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/fs/FileLock.h"
#include "platform/media/WaveDevice.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/net/MailboxNumber.h"
#include "platform/runtime/Error.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace hox {

namespace {

QRect twipsRect(int left, int top, int width, int height) {
  return {plat::ui::twipsToPixelsX(left), plat::ui::twipsToPixelsY(top),
          plat::ui::twipsToPixelsX(width), plat::ui::twipsToPixelsY(height)};
}

// Action button i (1 to 15) in twips: three columns of five.
QRect actionButtonTwips(int i) {
  const int column = (i - 1) / 5, row = (i - 1) % 5;
  return {4080 + column * 1560, 120 + row * 720, 1335, 615};
}

QString errorLine(const plat::Error &e) {
  return QStringLiteral("Error: %1, Description: %2").arg(e.number()).arg(e.description());
}

} // namespace

// ------------------------------------------------------------------------------------------
// Start-up and configuration load
// ------------------------------------------------------------------------------------------

frmMain::frmMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Hoxline"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto *central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(central);

  tviewCalls = new QTreeWidget(central);
  tviewCalls->setObjectName(QStringLiteral("tviewCalls"));
  tviewCalls->setHeaderHidden(true);
  tviewCalls->setGeometry(twipsRect(120, 120, 3735, 2535));
  auto button = [central](const char *name, const QString &caption, const QRect &place) {
    auto *b = new CaptionButton(caption, central);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setEnabled(false);
    return b;
  };
  cmdAccept = button("cmdAccept", QStringLiteral("Accept Call"), twipsRect(120, 2760, 1095, 495));
  cmdAccept->setDefault(true);
  cmdName =
      button("cmdName", QStringLiteral("Request Caller Name"), twipsRect(1440, 2760, 1095, 495));
  cmdID = button("cmdID", QStringLiteral("Request Caller ID"), twipsRect(2760, 2760, 1095, 495));
  Label1 = new QLabel(QStringLiteral("Call Routing Mode"), central);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(twipsRect(120, 3360, 2655, 255));
  cboRouting = new QComboBox(central);
  cboRouting->setObjectName(QStringLiteral("cboRouting"));
  cboRouting->setEditable(false);
  cboRouting->setGeometry(twipsRect(120, 3600, 3735, 315));
  cmdAction[0] = nullptr;
  for (int i = 1; i <= 15; ++i) {
    const QRect r = actionButtonTwips(i);
    cmdAction[i] = button("cmdAction", QString(), twipsRect(r.x(), r.y(), r.width(), r.height()));
    cmdAction[i]->setObjectName(QStringLiteral("cmdAction%1").arg(i));
    cmdAction[i]->setProperty("Index", i);
  }
  // The calls and their commands go to the switchboard and touch nothing the window's waits use
  // (a caller's recorded name is downloaded beside them): they stay live meanwhile.
  for (QWidget *call : {static_cast<QWidget *>(tviewCalls), static_cast<QWidget *>(cmdAccept),
                        static_cast<QWidget *>(cmdName), static_cast<QWidget *>(cmdID),
                        static_cast<QWidget *>(cboRouting)})
    plat::ui::WaitGuard::independent(call);
  for (int i = 1; i <= 15; ++i)
    plat::ui::WaitGuard::independent(cmdAction[i]);

  // Status bar: "Status" (picture and text), "Calls", "Messages".
  auto *bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(bar);
  panelStatusPicture = new QLabel(bar);
  panelStatusPicture->setObjectName(QStringLiteral("StatusPicture"));
  panelStatus = new QLabel(bar);
  panelStatus->setObjectName(QStringLiteral("Status"));
  panelStatus->setToolTip(QStringLiteral("HOX Client Network Status"));
  panelCalls = new QLabel(QStringLiteral("0 Calls Today"), bar);
  panelCalls->setObjectName(QStringLiteral("Calls"));
  panelCalls->setToolTip(QStringLiteral("Total Number of Calls Received Today"));
  panelMessages = new QLabel(QStringLiteral("0 New; 0 Saved Msgs"), bar);
  panelMessages->setObjectName(QStringLiteral("Messages"));
  panelMessages->setToolTip(QStringLiteral("Voice Mailbox Message Counts"));
  bar->addWidget(panelStatusPicture);
  bar->addWidget(panelStatus, 1);
  bar->addWidget(panelCalls, 1);
  bar->addWidget(panelMessages, 1);

  tmrSignaling = new QTimer(this);
  tmrSignaling->setObjectName(QStringLiteral("tmrSignaling"));
  tmrSignaling->setInterval(6000);
  tmrHoldingCalls = new QTimer(this);
  tmrHoldingCalls->setObjectName(QStringLiteral("tmrHoldingCalls"));
  tmrHoldingCalls->setInterval(1000);
  tmrReconnect = new QTimer(this);
  tmrReconnect->setObjectName(QStringLiteral("tmrReconnect"));
  connect(tmrReconnect, &QTimer::timeout, this, &frmMain::tmrReconnect_Timer);
  tmrTray = new QTimer(this);
  tmrTray->setObjectName(QStringLiteral("tmrTray"));
  tmrTray->setInterval(5000);
  connect(tmrTray, &QTimer::timeout, this, [this] { refreshTray(); });
  mmcSoundFX = new plat::media::WaveDevice(this);
  mmcSoundFX->setObjectName(QStringLiteral("mmcSoundFX"));
  mmcNamePlayer = new plat::media::WaveDevice(this);
  mmcNamePlayer->setObjectName(QStringLiteral("mmcNamePlayer"));

  uctlTray = new QSystemTrayIcon(HoxIcon(m_trayIcon), this);
  uctlTray->setObjectName(QStringLiteral("uctlTray"));
  uctlTray->setToolTip(QStringLiteral("Hoxline"));
  connect(uctlTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
      uctlTray_Click();
  });
  connect(cboRouting, &QComboBox::activated, this, [this](int) { cboRouting_Click(); });
  SetReminderPlayer([this](const QString &path) { PlayWav(path); });
  // The window sees the Space key before its controls.
  qApp->installEventFilter(this);
  m_keyClock.start();

  buildMenus();
  // The client area holds the controls; the menu and status bars come on top of it.
  central->setMinimumHeight(plat::ui::twipsToPixelsY(4020));
  resize(plat::ui::twipsToPixelsX(8700), sizeHint().height());
  initCallHandling();
}

frmMain::~frmMain() {
  qApp->removeEventFilter(this);
  if (!m_unloaded)
    Form_Unload();
  SetReminderPlayer({});
  SetConfigTransferHooks({});
}

void frmMain::buildMenus() {
  auto action = [](QMenu *menu, const char *name, const QString &text) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuImport = action(mnuFile, "mnuImport", QStringLiteral("Import Configuration"));
  mnuExport = action(mnuFile, "mnuExport", QStringLiteral("Export Configuration"));
  mnuFile->addSeparator();
  mnuExit = action(mnuFile, "mnuExit", QStringLiteral("Exit"));
  mnuSetup = menuBar()->addMenu(QStringLiteral("&Setup"));
  mnuSetup->setObjectName(QStringLiteral("mnuSetup"));
  mnuConfig = action(mnuSetup, "mnuConfig", QStringLiteral("Configuration"));
  mnuDetail = mnuSetup->addMenu(QStringLiteral("Logging Detail"));
  mnuDetail->setObjectName(QStringLiteral("mnuDetail"));
  mnuStandardLogging = action(mnuDetail, "mnuStandardLogging", QStringLiteral("Standard"));
  mnuDetailedLogging = action(mnuDetail, "mnuDetailedLogging", QStringLiteral("Detailed"));
  mnuDebugLogging = action(mnuDetail, "mnuDebugLogging", QStringLiteral("Debug"));
  auto *levels = new QActionGroup(this);
  int level = 1;
  for (QAction *a : {mnuStandardLogging, mnuDetailedLogging, mnuDebugLogging}) {
    a->setCheckable(true);
    levels->addAction(a);
    connect(a, &QAction::triggered, this, [level] { SetLoggingDetail(level); });
    ++level;
  }
  mnuView = menuBar()->addMenu(QStringLiteral("&View"));
  mnuView->setObjectName(QStringLiteral("mnuView"));
  mnuContacts = action(mnuView, "mnuContacts", QStringLiteral("ACH Contacts"));
  mnuPhoneBook = action(mnuView, "mnuPhoneBook", QStringLiteral("Selvane Phonebook"));
  mnuView->addSeparator();
  mnuConsole = action(mnuView, "mnuConsole", QStringLiteral("Console"));
  mnuCallLog = action(mnuView, "mnuCallLog", QStringLiteral("Call Log"));
  // The help file has no form here: Help holds About alone.
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuAbout = action(mnuHelp, "mnuAbout", QStringLiteral("About"));
  connect(mnuExit, &QAction::triggered, this, [this] { close(); });
  connect(mnuConfig, &QAction::triggered, this, &frmMain::mnuConfig_Click);
  connect(mnuImport, &QAction::triggered, this, [this] { ImportConfig(this); });
  connect(mnuExport, &QAction::triggered, this, [this] { ExportConfig(this); });
  connect(mnuConsole, &QAction::triggered, this, [] {
    if (g_frmConsole != nullptr) {
      g_frmConsole->show();
      g_frmConsole->raise();
    }
  });
  connect(mnuCallLog, &QAction::triggered, this, &frmMain::mnuCallLog_Click);
  ConfigTransferHooks hooks;
  hooks.pauseComm = [this](bool bPause) { PauseComm(bPause); };
  hooks.closeMainWindow = [this] {
    // The import's end, with nothing open over the window: carried out now.
    RequestEnd(0);
    carryOutEnd();
  };
  SetConfigTransferHooks(hooks);
  connect(mnuAbout, &QAction::triggered, this, [this] {
    auto *about = new frmAbout(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
  });
}

void frmMain::logEvent(int source, int category, const QString &text, const QString &procedure,
                       int level) {
  LogEvent(source, category, 0, text, QStringLiteral("frmMain.") + procedure, QString(), level);
}

bool frmMain::Form_Load() {
  const QString procedure = QStringLiteral("Form_Load");
  // From its load on, the program's one end (a stop signal's) is this window's unload; an end
  // still under way when it loads is not its own.
  if (!plat::ui::ProgramEnd::pending() || plat::ui::ProgramEnd::finished())
    TakeProgramEnd();
  try {
    // Without a notification area the window alone serves until one appears.
    setModeIcon(QStringLiteral("PHONE"));
    refreshTray();
    tmrTray->start();
    logEvent(SrcClient, CatInfo, QStringLiteral("Call Processing Form Loaded."), procedure,
             LevelDetailed);
    InitConfig();
    if (m_ended)
      return false;
    m_objIPPort = std::make_unique<clsIPPort>(this);
    connect(m_objIPPort.get(), &clsIPPort::SBStatusChange, this,
            &frmMain::m_objIPPort_SBStatusChange);
    tmrSignaling->start();
    m_objIPPort->RegisterExtension();
    if (m_ended || m_unloaded)
      return false;
    RestoreFormPosition(this, QStringLiteral("frmMain"));
    show();
    m_bPlaced = true;
    return true;
  } catch (const plat::Error &e) {
    g_lngErrNumber = e.number();
    g_strErrDescription = e.description();
    logEvent(SrcClient, CatErro, QStringLiteral("Error Loading frmMain, ") + errorLine(e),
             procedure, LevelStandard);
    plat::ui::msgBox(this,
                     QStringLiteral("Application Error!\r\n") + errorLine(e) +
                         QStringLiteral("\r\nSee Log File For Details, Program Terminating!"),
                     plat::ui::Critical, QStringLiteral("Application Error"));
    KillApp(this);
    return true; // the delayed exit ends the program
  }
}

void frmMain::endAtOnce() {
  // None of the unload's steps runs, nothing more is logged and no position or level is stored.
  m_unloaded = true;
  uctlTray->hide();
  ClientLog().setActive(false);
  endProgram(1);
}

void frmMain::endForExtension(const QString &why) {
  // The login refuses such an extension; one stored meanwhile (by hand, or by another program)
  // ends the start in words before anything is registered in its name.
  plat::ui::msgBox(this, why + QStringLiteral("\r\nLog in again with the desk's extension."),
                   plat::ui::Critical, QStringLiteral("Application Error"));
  logEvent(SrcClient, CatErro, QStringLiteral("Critical Configuration Error, ") + why,
           QStringLiteral("InitConfig"), LevelStandard);
  endAtOnce();
}

void frmMain::InitConfig() {
  const QString procedure = QStringLiteral("InitConfig");
  try {
    cboRouting->blockSignals(true);
    cboRouting->clear();
    cboRouting->addItems({QStringLiteral("NORM; send all calls to desktop."),
                          QStringLiteral("ACH; dispatch calls using ACH rules."),
                          QStringLiteral("PRI; only send priority callers to desktop."),
                          QStringLiteral("DND; send all calls to voicemail.")});
    cboRouting->blockSignals(false);

    if (plat::media::waveOutDeviceCount() > 0) {
      g_bSoundDevice = true;
      logEvent(SrcClient, CatSyst, QStringLiteral("Sound Board Initialized"), procedure,
               LevelDetailed);
    } else {
      g_bSoundDevice = false;
      plat::ui::msgBox(this,
                       QStringLiteral("No sound board is installed on this computer.\r\nYou can "
                                      "not play sound effects or listen to recorded caller "
                                      "names."),
                       plat::ui::Question, QStringLiteral("Missing Sound Device"));
      logEvent(SrcClient, CatSyst, QStringLiteral("System could not find a WAV Sound Device"),
               procedure, LevelStandard);
    }

    {
      plat::db::Connection cnConfig;
      cnConfig.open(g_strConfigDB);
      {
        plat::db::Recordset options = cnConfig.openRecordset(QStringLiteral("Options"));
        if (options.eof())
          throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current "
                                                 "record has been deleted."));
        QStringList nulls;
        // Each value through the configuration's schema: a Null, or a value that is no number
        // or outside its range (a hand-edited or imported database), stands for what a new
        // configuration holds, logged and named once.
        const config::Table &schema = *config::TableNamed(QStringLiteral("Options"));
        auto value = [this, &options, &nulls, &procedure, &schema](const char *column) {
          const config::Reading reading =
              config::Read(*config::ColumnNamed(schema, QLatin1String(column)),
                           options.field(QLatin1String(column)));
          if (!reading.fellBack())
            return reading.value;
          nulls << QLatin1String(column);
          logEvent(SrcClient, CatErro,
                   QStringLiteral("Options Column ") + QLatin1String(column) +
                       config::FaultText(reading.fault) +
                       QStringLiteral(", Using the Value of a New Configuration"),
                   procedure, LevelStandard);
          return reading.value;
        };
        auto whole = [&value](const char *column) {
          bool ok = false;
          const double number = value(column).toString().trimmed().toDouble(&ok);
          if (!ok || !std::isfinite(number) || std::abs(number) > 2147483647.0)
            throw plat::Error(13, QStringLiteral("Type mismatch"));
          return int(std::lround(number));
        };
        auto flag = [&whole](const char *column) { return whole(column) != 0; };
        auto sound = [&value](const char *column) {
          return g_strSoundPath + QLatin1Char('/') + value(column).toString();
        };
        // The extension only as its own number's text, as the login takes it: any other text
        // would make this desk another extension, or none.
        const QString extension = value("Extension").toString().trimmed();
        if (const auto number = plat::net::extensionNumber(extension)) {
          g_lngExtension = *number;
        } else {
          endForExtension(plat::net::extensionRefusal(extension));
          return;
        }
        g_lngSBPort = whole("SBPort");
        g_lngDaemonPort = g_lngSBPort + 1;
        g_strSBIPAddress = value("SBIPAddress").toString().trimmed();
        g_lngHoldTimeOut = whole("HoldTimeOut");
        g_lngNoAnswerTimeOut = whole("NoAnswerTimeOut");
        g_bAutoMin = flag("AutoMin");
        g_bCIDAlways = flag("CIDAlways");
        g_bRecordAlways = flag("RecordAlways");
        const int mode = whole("CallRoutingMode");
        cboRouting->blockSignals(true);
        cboRouting->setCurrentIndex(mode);
        cboRouting->blockSignals(false);
        cboRouting_Click();
        g_bExpandDetails = flag("ExpandDetails");
        g_lngAlertMode = (flag("InboundAlertPop") ? 1 : 0) + (flag("InboundAlert") ? 2 : 0) +
                         (flag("InboundPop") ? 4 : 0);
        g_strInboundAlertWav = sound("InboundAlertWav");
        g_strMissedAlertWav = sound("MissedAlertWav");
        g_strDNDAlertWav = sound("DNDAlertWav");
        g_strMessageAlertWav = sound("MessageAlertWav");
        g_bMissedAlert = flag("MissedAlert");
        g_bDNDAlert = flag("DNDAlert");
        g_bMessageAlert = flag("MessageAlert");
        g_lngDNDAlertTimer = whole("DNDAlertTimer");
        // Actions, Buttons and Contacts are only read here: each value through the schema,
        // Buttons one row per number whatever their stored order.
        std::vector<config::Note> notes;
        const std::pair<plat::db::Recordset *, const char *> readOnly[] = {
            {&g_rsActions, "Actions"}, {&g_rsButtons, "Buttons"}, {&g_rsContacts, "Contacts"}};
        for (const auto &[rs, name] : readOnly) {
          plat::db::Recordset stored = cnConfig.openRecordset(QLatin1String(name));
          *rs = config::ReadRows(*config::TableNamed(QLatin1String(name)), stored, &notes);
        }
        // Positions stays a copy of the table that the close writes the windows' places back
        // from: a table lacking its row gets a new configuration's, which that write stores.
        g_rsPositions = cnConfig.openRecordset(QStringLiteral("Positions"), {},
                                               plat::db::LockType::BatchOptimistic);
        g_rsPositions.disconnect();
        {
          const config::Table &places = *config::TableNamed(QStringLiteral("Positions"));
          const config::Lack lack = config::Lacking(
              places, g_rsPositions.recordCount(), [](int row, const QString &column) {
                return config::Field(QStringLiteral("Positions"), g_rsPositions, column, row);
              });
          for (const QVariantList &row : lack.rows) {
            config::AddNewRow(g_rsPositions, places, row);
            g_rsPositions.update();
          }
          notes.insert(notes.end(), lack.notes.begin(), lack.notes.end());
        }
        for (const config::Note &note : notes) {
          logEvent(SrcClient, CatErro,
                   note.text() + QStringLiteral(", Using the Value of a New Configuration"),
                   procedure, LevelStandard);
        }
        const QString others = config::NotesList(notes);
        if (!others.isEmpty())
          nulls << others;
        if (!nulls.isEmpty())
          plat::ui::msgBox(this,
                           QStringLiteral("These settings of the configuration hold no value and "
                                          "take those of a new configuration:\r\n") +
                               nulls.join(QStringLiteral(", ")),
                           plat::ui::Exclamation, QStringLiteral("Configuration Values"));
      }
      cnConfig.close();
    }
    logEvent(SrcClient, CatSyst, QStringLiteral("System Configuration Loaded."), procedure,
             LevelDetailed);

    // The schema's reading holds one row per button, row n for button n.
    g_rsButtons.moveFirst();
    for (int number = 1; number <= 15; ++number) {
      cmdAction[number]->setText(g_rsButtons.field(QStringLiteral("Label")).toString());
      g_rsButtons.moveNext();
    }
    g_rsButtons.moveFirst();
    logEvent(SrcClient, CatSyst, QStringLiteral("Button Configuration Loaded."), procedure,
             LevelDetailed);
    int width = 5685;
    if (!cmdAction[11]->text().trimmed().isEmpty())
      width = 8805;
    else if (!cmdAction[6]->text().trimmed().isEmpty())
      width = 7230;
    setFixedWidth(plat::ui::twipsToPixelsX(width));
    // The width counts the window's frame, which is the desktop's here: a column the width leaves
    // out would show a sliver at the edge, so only whole columns stay visible.
    for (int i = 1; i <= 15; ++i)
      cmdAction[i]->setVisible(actionButtonTwips(i).x() + actionButtonTwips(i).width() <= width);

    g_objAudioTools = std::make_unique<clsAudioTools>();
    g_objAudioTools->sTempDirectory = g_strTempPath + QLatin1Char('/');
    logEvent(SrcClient, CatSyst, QStringLiteral("Audio Converter Initialized."), procedure,
             LevelDetailed);

    // A close meanwhile would free the connection under the download: it waits for it.
    const plat::ui::WaitGuard wait(this);
    m_objFTPPort = std::make_unique<clsFTPPort>();
    m_objFTPPort->setWindow(this);
    m_objFTPPort->Logon();
    m_objFTPPort->GetSLSysData();
    m_objFTPPort->GetCommandFiles(g_rsCommandFiles);
    m_objFTPPort->Logoff();
    logEvent(SrcClient, CatSyst, QStringLiteral("Selvane System Database Downloaded."), procedure,
             LevelDetailed);

    g_cnSysData.open(g_strSysDataDB);
    g_rsTimeControls = g_cnSysData.openRecordset(
        QStringLiteral("SELECT Name, Desc FROM tmpTIMECTRL ORDER BY Name"));
    g_rsMenus =
        g_cnSysData.openRecordset(QStringLiteral("SELECT Name, Desc FROM tmpMENUS ORDER BY Name"));
    g_rsExtensions = g_cnSysData.openRecordset(
        QStringLiteral("SELECT Lastname, Firstname, Extension, Mailbox, Cos FROM tmpMBXEXT ORDER "
                       "BY Lastname"));
    g_rsExtensions.setSort(QStringLiteral("Extension"));

    // Own mailbox and class of service.
    QString cosName;
    g_lngMailbox = 0;
    bool found = false;
    if (g_rsExtensions.recordCount() > 0) {
      g_rsExtensions.moveFirst();
      while (!g_rsExtensions.eof()) {
        // A row's extension names this desk only as its number's own text: another mailbox's
        // "0101" is not extension 101.
        const auto extension = plat::net::extensionNumber(
            g_rsExtensions.field(QStringLiteral("Extension")).toString().trimmed());
        if (extension == g_lngExtension) {
          g_lngMailbox =
              g_rsExtensions.field(QStringLiteral("Mailbox")).toString().trimmed().toInt();
          cosName = g_rsExtensions.field(QStringLiteral("Cos")).toString().trimmed();
          found = true;
          break;
        }
        g_rsExtensions.moveNext();
      }
      g_rsExtensions.moveFirst();
    }
    if (!found || g_lngMailbox == 0) {
      plat::ui::msgBox(this, QStringLiteral("Unable to Locate User's Mailbox"), plat::ui::Critical,
                       QStringLiteral("Application Error"));
      logEvent(SrcClient, CatErro, QStringLiteral("Critical Configuration Error."), procedure,
               LevelStandard);
      endAtOnce();
      return;
    }
    g_rsActions.moveFirst();
    g_rsActions.setField(QStringLiteral("Data"), QString::number(g_lngMailbox));
    g_rsActions.update();

    if (cosName.isEmpty()) {
      g_lngDialRestriction = 99;
    } else {
      plat::db::Recordset cos = g_cnSysData.openRecordset(
          QStringLiteral("SELECT Name, General FROM tmpCOS WHERE Name = ?"), {cosName});
      if (cos.eof())
        throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record "
                                               "has been deleted."));
      const QString general = cos.field(QStringLiteral("General")).toString();
      const int at = general.indexOf(QLatin1String("Ro"));
      if (at < 0) {
        g_lngDialRestriction = 99;
      } else {
        // Letters after "Ro" are no restriction rather than the end of the program.
        bool ok = false;
        g_lngDialRestriction = general.mid(at + 2, 2).trimmed().toInt(&ok);
        if (!ok)
          g_lngDialRestriction = 99;
      }
    }
  } catch (const plat::Error &e) {
    logEvent(SrcClient, CatErro, QStringLiteral("Error Initializing frmMain, ") + errorLine(e),
             procedure, LevelStandard);
    throw plat::Error(e.number(), e.description(), QStringLiteral("frmMain.InitConfig"));
  }
}

// ------------------------------------------------------------------------------------------
// Switchboard connection
// ------------------------------------------------------------------------------------------

int frmMain::RoutingMode() const {
  return cboRouting->currentIndex();
}

void frmMain::SetPanelText(int panel, const QString &text) {
  if (panel == 1)
    panelStatus->setText(text);
  else if (panel == 2)
    panelCalls->setText(text);
  else if (panel == 3)
    panelMessages->setText(text);
}

void frmMain::SetStatusPicture(bool connected) {
  panelStatusPicture->setPixmap(SwitchboardPicture(connected));
  panelStatusPicture->setProperty("connected", connected);
}

void frmMain::checkLoggingMenu(int level) {
  QAction *entry = level == 1   ? mnuStandardLogging
                   : level == 2 ? mnuDetailedLogging
                                : mnuDebugLogging;
  entry->setChecked(true);
  SetLoggingDetail(level == 1 || level == 2 ? level : 3);
}

void frmMain::m_objIPPort_SBStatusChange(int lngStatusCode) {
  const QString procedure = QStringLiteral("m_objIPPort_SBStatusChange");
  switch (lngStatusCode) {
  case 1:
    checkLoggingMenu(g_lngLoggingDetail);
    logEvent(SrcClient, CatSyst, QStringLiteral("Connected to Switchboard."), procedure,
             LevelDetailed);
    break;
  case 2:
    if (!m_listenerCreated) {
      m_listenerCreated = true;
      m_objDaemon = std::make_unique<clsDaemon>(this);
      connect(m_objDaemon.get(), &clsDaemon::DaemonError, this, &frmMain::m_objDaemon_DaemonError);
      connect(m_objDaemon.get(), &clsDaemon::ResumeFailed, this,
              &frmMain::m_objDaemon_ResumeFailed);
      m_objDaemon->Class_Initialize();
      logEvent(SrcClient, CatSyst, QStringLiteral("Extension Registered."), procedure,
               LevelDetailed);
    }
    break;
  case -3:
    logEvent(SrcClient, CatErro, QStringLiteral("Network Error in Switchboard Circuit."), procedure,
             LevelDetailed);
    break;
  case -2:
    logEvent(SrcClient, CatSyst, QStringLiteral("Registration Usurped."), procedure, LevelStandard);
    EndWithNotice(0, QStringLiteral("Registration Usurped, Shutdown Initiated."),
                  QStringLiteral("Registration Conflict"));
    break;
  case -1:
    RequestEnd(0);
    break;
  default:
    break;
  }
}

void frmMain::m_objDaemon_DaemonError() {
  logEvent(SrcListener, CatErro, QStringLiteral("Critical IP Daemon Error."),
           QStringLiteral("m_objDaemon_DaemonError"), LevelStandard);
  // The box names the cause; the unload ends the switchboard link and the listener before it
  // shows, so that no call is sent to the desk while it waits.
  const QString why = m_objDaemon ? m_objDaemon->StartFailure() : QString();
  EndWithNotice(1,
                QStringLiteral("Critical IP Daemon Error!\r\n") +
                    (why.isEmpty() ? QString() : why + QStringLiteral("\r\n")) +
                    QStringLiteral("See Log File For Details, Program Terminating!"),
                QStringLiteral("Application Error"));
}

void frmMain::m_objDaemon_ResumeFailed(const QString &strDescription) {
  if (EndPending())
    return;
  logEvent(SrcListener, CatErro,
           QStringLiteral("Not Listening on Port %1, Trying Again").arg(g_lngDaemonPort),
           QStringLiteral("m_objDaemon_ResumeFailed"), LevelStandard);
  plat::ui::msgBox(this,
                   QStringLiteral("The Hox Client cannot listen for calls on port %1: %2\r\n"
                                  "It tries again every %3 seconds; until then no new call can "
                                  "reach it. The calls in hand go on.")
                       .arg(g_lngDaemonPort)
                       .arg(strDescription)
                       .arg(m_objDaemon ? m_objDaemon->ResumeRetryMs / 1000 : 30),
                   plat::ui::Exclamation, QStringLiteral("Application Error"));
}

void frmMain::tmrReconnect_Timer() {
  if (m_objIPPort && (m_objIPPort->PortStatus() == 0 || m_objIPPort->PortStatus() == -3))
    m_objIPPort->RegisterExtension();
}

// ------------------------------------------------------------------------------------------
// Routing, menus, tray and sounds
// ------------------------------------------------------------------------------------------

void frmMain::setModeIcon(const QString &name) {
  m_trayIcon = name;
  const QIcon icon = HoxIcon(name);
  setWindowIcon(icon);
  uctlTray->setIcon(icon);
}

namespace {

std::function<bool()> &trayCheck() {
  static std::function<bool()> check;
  return check;
}

} // namespace

void frmMain::SetTrayCheck(std::function<bool()> check) {
  trayCheck() = std::move(check);
}

bool frmMain::refreshTray() {
  if (m_unloaded)
    return false;
  const bool available = trayCheck() ? trayCheck()() : QSystemTrayIcon::isSystemTrayAvailable();
  if (available && !uctlTray->isVisible()) {
    uctlTray->show();
  } else if (!available && uctlTray->isVisible()) {
    uctlTray->hide();
    // A window kept in the notification area that went comes back to the task bar.
    if (!isVisible() && m_bPlaced)
      showMinimized();
  }
  return uctlTray->isVisible();
}

void frmMain::cboRouting_Click() {
  // Every step's error is ignored and the next one runs.
  if (cboRouting->currentIndex() == 3) {
    setModeIcon(QStringLiteral("DND-PHONE"));
    if (g_bDNDAlert) {
      try {
        StartTimer(g_lngDNDAlertTimer);
      } catch (const plat::Error &) {
      }
    }
  } else {
    setModeIcon(QStringLiteral("PHONE"));
    PurgeTimer();
  }
  if (m_objIPPort)
    m_objIPPort->UpdateRoutingStatus();
}

void frmMain::SetButtonMode(int lngBitField) {
  const bool actionable = (lngBitField & CallActionable) != 0;
  cmdAccept->setEnabled(actionable);
  for (int i = 1; i <= 15; ++i)
    cmdAction[i]->setEnabled(actionable);
  cmdName->setEnabled(actionable && (lngBitField & CallNameKnown) == 0);
  cmdID->setEnabled(actionable && (lngBitField & CallIdKnown) == 0);
}

void frmMain::RefreshCallButtons() {
  noteAppearedCalls();
  g_bNodeClickByCode = true;
  tviewCalls_NodeClick(tviewCalls->currentItem());
}

void frmMain::SetConfigEntriesEnabled(bool enabled) {
  mnuImport->setEnabled(enabled);
  mnuExport->setEnabled(enabled);
}

void frmMain::CloseNamePlayer(const QString &file) {
  // The player serves the name the user chose: another call's download leaves it alone.
  if (mmcNamePlayer->Mode() != plat::media::WaveDevice::ModeNotOpen &&
      QDir::cleanPath(mmcNamePlayer->FileName()) == QDir::cleanPath(file))
    mmcNamePlayer->setCommand(QStringLiteral("Close"));
}

void frmMain::playOn(plat::media::WaveDevice *player, const QString &path, const QString &procedure,
                     const QString &what) {
  if (!g_bSoundDevice)
    return;
  // The device would open a missing file as a new, silent recording: said as for a missing
  // folder.
  if (!QFileInfo::exists(path)) {
    logEvent(SrcClient, CatErro,
             QStringLiteral("%1 %2, Error: %3, Description: %4")
                 .arg(what, path)
                 .arg(plat::media::WaveDevice::ErrFileNotFound)
                 .arg(plat::media::waveErrorText(plat::media::WaveDevice::ErrFileNotFound)),
             procedure, LevelStandard);
    return;
  }
  // The two players are independent: each closes only its own file.
  if (player->Mode() != plat::media::WaveDevice::ModeNotOpen)
    player->setCommand(QStringLiteral("Close"));
  player->setNotify(false);
  player->setWait(true);
  player->setShareable(false);
  player->setDeviceType(QStringLiteral("WaveAudio"));
  player->setFileName(path);
  player->setCommand(QStringLiteral("Open"));
  if (player->Error() != 0) {
    logEvent(SrcClient, CatErro,
             QStringLiteral("%1 %2, Error: %3, Description: %4")
                 .arg(what, path)
                 .arg(player->Error())
                 .arg(player->ErrorMessage()),
             procedure, LevelStandard);
    return;
  }
  player->setCommand(QStringLiteral("Play"));
}

void frmMain::PlayWav(const QString &strWavFile) {
  playOn(mmcSoundFX, strWavFile, QStringLiteral("PlayWav"),
         QStringLiteral("Error Playing Sound Effect File"));
}

void frmMain::PlayName(const QString &strWavFile) {
  playOn(mmcNamePlayer, strWavFile, QStringLiteral("PlayName"),
         QStringLiteral("Error Playing Recorded Name File"));
}

void frmMain::PauseComm(bool bPause) {
  if (!m_objIPPort)
    throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
  m_objIPPort->setDataInPause(bPause);
  if (m_objDaemon)
    m_objDaemon->setDaemonPause(bPause);
  if (!bPause && m_objIPPort)
    m_objIPPort->UpdateRoutingStatus();
}

void frmMain::uctlTray_Click() {
  ForceForegroundWindow(this);
  if (g_frmConsole != nullptr && g_frmConsole->FormShown())
    g_frmConsole->showNormal();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
  // Which keys are down and since when, whichever window of the program has them; a repeat is
  // no new press.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!plat::ui::isKeyRepeat(key)) {
      if (event->type() == QEvent::KeyPress)
        m_keysDown.insert(key->key(), m_keyClock.elapsed());
      else
        m_keysDown.remove(key->key());
    }
  }
  // The keys are the call window's own controls'; in the menu bar (after Alt) they work the menus.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this && !m_unloaded &&
      qobject_cast<QMenuBar *>(watched) == nullptr) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Space) {
      mnuConfig_Click();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter presses the focused button, else the default one, Accept Call (a main window has
      // no default button of its own).
      auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
      QPushButton *target = focused != nullptr && focused->window() == this ? focused : cmdAccept;
      if (target->isEnabled() && target->isVisible() &&
          pressIsForSelectedCall(static_cast<QKeyEvent *>(event)))
        target->click();
      return true;
    }
    if (watched == tviewCalls)
      KeySelectingCall();
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::mnuConfig_Click() {
  // HoxConfig's start is awaited with events flowing: pressed again meanwhile, it would start a
  // second HoxConfig; a close meanwhile waits for it.
  const plat::ui::WaitGuard wait(this, QStringLiteral("Configuration"));
  if (!wait.started())
    return;
  if (ProgramWindowLoaded(QLatin1String(kConfigHooksName))) {
    HooksRequest(QLatin1String(kConfigHooksName), QStringLiteral("Raise"));
    return;
  }
  int number = 0;
  QString description;
  if (!CreateConfigHooks(this, &number, &description))
    logEvent(SrcClient, CatErro,
             QStringLiteral("Error Starting Configuration Program, Error: %1, Description: %2")
                 .arg(number)
                 .arg(description),
             QStringLiteral("mnuConfig_Click"), LevelStandard);
}

void frmMain::mnuCallLog_Click() {
  const QString file = g_strLogPath + QStringLiteral("/HoxC") +
                       ClientLog().now().date().toString(QStringLiteral("yyyyMMdd")) +
                       QStringLiteral(".log");
  // A missing file opens nothing and says nothing.
  if (!QFileInfo::exists(file))
    return;
  // The desktop answers once its opener has ended; the window goes on meanwhile.
  OpenWithDesktop(QUrl::fromLocalFile(file), this, [this, file](bool opened) {
    if (opened)
      return;
    const QString text =
        QStringLiteral("The desktop could not open the call log %1: it has no program for text "
                       "files that can start here.")
            .arg(QDir::toNativeSeparators(file));
    logEvent(SrcClient, CatErro, text, QStringLiteral("mnuCallLog_Click"), LevelStandard);
    plat::ui::msgBox(this, text, plat::ui::OKOnly | plat::ui::Exclamation,
                     QStringLiteral("Call Log"));
  });
}

void frmMain::ForceForegroundWindow(QWidget *window) {
  if (window == nullptr)
    return;
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
  QApplication::alert(window);
}

// ------------------------------------------------------------------------------------------
// Shut-down
// ------------------------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent *event) {
  if (m_unloaded) {
    event->accept();
    return;
  }
  // Only the user's close from the title bar asks, and not once the program is ending.
  if (event->spontaneous() && !m_endPending) {
    // No new call connects while the question is open.
    if (m_objDaemon)
      m_objDaemon->setDaemonPause(true);
    const int answer = plat::ui::msgBox(
        this,
        QStringLiteral("You have chosen to exit the Hox Client.\r\nWould you prefer to minimize "
                       "instead?"),
        plat::ui::YesNo | plat::ui::Information, QStringLiteral("Exit Hoxline?"));
    if (m_unloaded) {
      event->accept();
      return;
    }
    // An end that came while the question was open (it closed the question) ends the program
    // whatever the answer: a window kept on a link that is over would take no call. Its own
    // finish unloads the window once nothing is open over it (its box, if it has one, then).
    if (m_endPending || plat::ui::ProgramEnd::pending()) {
      event->ignore();
      return;
    }
    if (answer == plat::ui::Yes) {
      // Kept running, minimised: it listens for calls again. An exit does not: its end may wait
      // on the configuration's lock, and a listener made again meanwhile would only hold it up.
      if (m_objDaemon)
        m_objDaemon->setDaemonPause(false);
      event->ignore();
      showMinimized();
      if (refreshTray())
        hide();
      return;
    }
  }
  event->accept();
  Form_Unload();
  endProgram(m_endPending ? m_endCode : 0);
}

void frmMain::RequestEnd(int code) {
  if (m_unloaded)
    return;
  m_endCode = m_endPending ? std::max(m_endCode, code) : code;
  if (!m_endPending)
    logEvent(SrcClient, CatSyst, QStringLiteral("Program End Requested."),
             QStringLiteral("RequestEnd"), LevelDetailed);
  m_endPending = true;
  TakeProgramEnd();
  // Carried out from the event loop by the program's one end: the caller (a box's handler, the
  // link's step) returns first.
  plat::ui::ProgramEnd::request(code);
}

void frmMain::EndWithNotice(int code, const QString &text, const QString &title) {
  if (m_unloaded)
    return;
  m_endNotices.emplace_back(text, title);
  RequestEnd(code);
}

void frmMain::TakeProgramEnd() {
  // Every question or box still open over the program is closed first (its asker finds the end
  // pending); then the window closes and unloads.
  const QPointer<frmMain> self(this);
  plat::ui::ProgramEnd::setFinish([self](int code) {
    if (self == nullptr)
      return;
    self->m_endCode = self->m_endPending ? std::max(self->m_endCode, code) : code;
    self->m_endPending = true;
    self->carryOutEnd();
  });
}

void frmMain::carryOutEnd() {
  if (m_unloaded || m_ended)
    return;
  // Held like any close while a wait of the window runs, and carried out when it ends.
  close();
}

void frmMain::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    UnloadPicker();
    if (g_frmConsole != nullptr && g_frmConsole->FormShown())
      g_frmConsole->showMinimized();
    // Minimised into the notification area while the icon shows there; else to the task bar
    // (hidden, the window could not be found again).
    QTimer::singleShot(0, this, [this] {
      if (isMinimized() && refreshTray())
        hide();
    });
  }
}

void frmMain::Form_Unload() {
  if (m_unloaded)
    return;
  m_unloaded = true;
  const QString procedure = QStringLiteral("Form_Unload");
  UnloadPicker();
  for (frmAbout *about : findChildren<frmAbout *>())
    about->close();
  if (g_frmConsole != nullptr)
    g_frmConsole->close();
  // A window never shown at its place (a load that failed) has no place to keep.
  if (!isMinimized() && m_bPlaced)
    SaveFormPosition(this, QStringLiteral("frmMain"));
  tmrTray->stop();
  uctlTray->hide();
  logEvent(SrcClient, CatSyst, QStringLiteral("Shutdown Initiated."), procedure, LevelStandard);
  PurgeTimer();
  tmrSignaling->stop();
  tmrHoldingCalls->stop();
  tmrReconnect->stop();
  for (plat::media::WaveDevice *player : {mmcSoundFX, mmcNamePlayer})
    if (player->Mode() != plat::media::WaveDevice::ModeNotOpen)
      player->setCommand(QStringLiteral("Close"));
  // The switchboard link and the listener end first: no call is sent to the desk while a box
  // below, or the wait for the configuration, holds the end.
  m_objFTPPort.reset();
  m_objIPPort.reset();
  m_objDaemon.reset();
  // A terminating error's box, now that the end has closed every question: the last one open.
  for (const auto &[text, title] : std::exchange(m_endNotices, {}))
    plat::ui::msgBox(this, text, plat::ui::Critical, title);
  g_objAudioTools.reset();
  StoreAtEnd();
  g_rsActions = {};
  g_rsButtons = {};
  g_rsContacts = {};
  g_rsTimeControls = {};
  g_rsMenus = {};
  g_rsExtensions = {};
  g_cnSysData.close();
  logEvent(SrcClient, CatSyst, QStringLiteral("HOX Client is Shutdown."), procedure, LevelStandard);
  if (g_frmConsole != nullptr) {
    g_frmConsole->deleteLater();
    g_frmConsole = nullptr;
  }
  ClientLog().setActive(false);
  emit Unloaded();
}

void frmMain::StoreAtEnd() {
  // HoxConfig may hold the configuration (its Done storing): one wait, the window's events
  // running; the writes below nest in the lock taken here.
  if (const std::unique_ptr<plat::fs::FileLock> lock =
          TakeConfigDatabaseLock(this, g_strConfigDB)) {
    SaveLogDetail();
    return;
  }
  const QString text =
      plat::fs::FileLock::heldText(QDir::toNativeSeparators(g_strConfigDB),
                                   plat::fs::FileLock::beside(g_strConfigDB)) +
      QStringLiteral("\r\nThe logging level and the windows' places of this session were not "
                     "kept: the next start uses those stored before.");
  logEvent(SrcClient, CatErro, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
           QStringLiteral("Form_Unload"), LevelStandard);
  // The user's exit is told; a stop signal's end (the session's) is logged only.
  if (plat::ui::ProgramEnd::stopSignal() == 0)
    plat::ui::msgBox(this, text, plat::ui::Exclamation, QStringLiteral("Exit Hoxline"));
}

void frmMain::endProgram(int code) {
  m_ended = true;
  m_exitCode = code;
  hide();
  EndProgram(code);
}

} // namespace hox
