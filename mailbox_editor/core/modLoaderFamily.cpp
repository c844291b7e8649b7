#include "mailbox_editor/core/modLoaderFamily.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QProgressBar>
#include <QStatusBar>

#include <exception>

namespace tlx {

void LoaderView::SetStatus(const QString &strText) const {
  if (StatusBar1 == nullptr)
    return;
  if (strText.isEmpty())
    StatusBar1->clearMessage();
  else
    StatusBar1->showMessage(strText);
}

QWidget *LoaderView::OwnerWindow() const {
  if (Window != nullptr)
    return Window;
  if (StatusBar1 != nullptr)
    return StatusBar1->window();
  return ProgressBar1 != nullptr ? ProgressBar1->window() : nullptr;
}

void LoaderView::SetProgress(int intValue) const {
  if (ProgressBar1 != nullptr)
    ProgressBar1->setValue(intValue);
}

void LoaderView::ShowProgress(bool bVisible) const {
  if (ProgressBar1 != nullptr)
    ProgressBar1->setVisible(bVisible);
}

SettingsLoad::SettingsLoad(const LoaderView &view) : m_view(view) {
  // The load is one wait of its window from here to its end, so that a log-on or a read the user
  // cut stays cut until the load has ended: its failure is then no failure to tell.
  QWidget *window = m_view.OwnerWindow();
  m_wait = window != nullptr
               ? std::make_unique<plat::ui::WaitGuard>(window)
               : std::make_unique<plat::ui::WaitGuard>(plat::ui::WaitGuard::NoWindow{});
}

SettingsLoad::~SettingsLoad() {
  CloseCache();
  m_ds.reset();
  m_wait.reset();
}

void SettingsLoad::Begin() const {
  SetHourglass();
  m_view.SetStatus(QLatin1String(kConnectingText));
  m_view.SetProgress(0);
  m_view.ShowProgress(true);
}

bool SettingsLoad::Logon() {
  QWidget *window = m_view.OwnerWindow();
  m_ds = window != nullptr ? std::make_unique<clsDataServer>(window)
                           : std::make_unique<clsDataServer>(plat::ui::WaitGuard::NoWindow{});
  // A statement that fails with the connection gone (a time-out, a drop) shows no box of its
  // own: the load's one message says what could not be done, in words.
  m_ds->SetQuietWhenLost(true);
  if (m_ds->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    return true;
  m_ds.reset();
  Fail(QLatin1String(kLogonFailedText), plat::ui::Exclamation | plat::ui::OKOnly);
  return false;
}

bool SettingsLoad::Extract(const QString &strStatement) {
  if (m_ds && m_ds->ExecuteDCMD(strStatement, m_strReply))
    return true;
  FailRead();
  return false;
}

bool SettingsLoad::ExtractAll(std::initializer_list<ExtractStep> steps) {
  for (const ExtractStep &step : steps) {
    if (!Extract(step.strStatement))
      return false;
    Progress(step.intProgress);
  }
  return true;
}

bool SettingsLoad::DownloadCache() {
  CloseCache();
  if (m_ds && ReplaceCache([this](const QString &strPart) {
        return m_ds->GetFile(QStringLiteral("$p\\selvane.mdb"), strPart);
      }))
    return true;
  FailRead();
  return false;
}

void SettingsLoad::Logoff() {
  if (m_ds)
    m_ds->Logoff();
  m_ds.reset();
}

plat::db::Connection &SettingsLoad::OpenCache() {
  CloseCache();
  tlx::OpenCache(m_cn);
  return m_cn;
}

void SettingsLoad::CloseCache() {
  m_cn.close();
}

void SettingsLoad::FailRead() const {
  QString strMessage = QLatin1String(kReadFailedText);
  // A server that did not answer is named as such, not by an error number.
  if (m_ds && m_ds->LastErrorNumber() == plat::net::ErrReplyTimeout)
    strMessage += QStringLiteral("\r\n") + NoAnswerText(m_ds->Ftp().Timeout());
  Fail(strMessage, 0);
}

void SettingsLoad::Fail(const QString &strMessage, int intFlags) const {
  // A load its user left (the window's close, Escape, the program's end) tells nothing: it ends.
  if (plat::ui::WaitGuard::cutShort(m_view.OwnerWindow())) {
    End();
    return;
  }
  SetNormalPointer();
  m_view.SetStatus(QString());
  plat::ui::msgBox(m_view.OwnerWindow(), strMessage, intFlags);
  m_view.ShowProgress(false);
}

void SettingsLoad::End() const {
  SetNormalPointer();
  m_view.SetStatus(QString());
  m_view.ShowProgress(false);
}

QString NoAnswerText(int intSeconds) {
  return QStringLiteral("The server did not answer within %1 %2.")
      .arg(intSeconds)
      .arg(intSeconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

void AddKeyed(QStringList &list, const QString &strName) {
  if (list.contains(strName, Qt::CaseInsensitive))
    throw plat::Error(457, QStringLiteral("This key is already associated with an element of this "
                                          "collection"));
  list.append(strName);
}

void ShowLoadError(const QObject *owner, const plat::Error &err, const QString &strWhat) {
  plat::ui::msgBox(owner,
                   QStringLiteral("Error ") + QString::number(err.number()) + QLatin1Char(' ') +
                       err.description() + QStringLiteral(" loading ") + strWhat + QLatin1Char('!'),
                   plat::ui::Exclamation | plat::ui::OKOnly);
}

void AddFlagColumns(plat::db::Connection &cn, const QString &strTable,
                    std::initializer_list<const char *> columns) {
  for (const char *column : columns)
    cn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" BIT NOT NULL DEFAULT 0")
                   .arg(strTable, QLatin1String(column)));
}

bool RunLoad(const LoaderView &view, const std::function<bool(SettingsLoad &load)> &body) {
  SettingsLoad load(view);
  try {
    load.Begin();
    if (!body(load))
      return false;
    load.End();
    return true;
  } catch (const std::exception &) {
    load.End();
    return false;
  }
}

} // namespace tlx
