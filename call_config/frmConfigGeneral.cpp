// The General and Alerts tabs of frmConfig: their load from the Options row, the entry checks,
// the advisory on the no-answer time-out and the alert sounds.

#include "audio_media/clsMMControl.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Rounding.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>
#include <optional>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcClient;

namespace {

const QString kTypeMismatch = QStringLiteral("Type mismatch");

std::optional<double> numberOf(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

} // namespace

void frmConfig::LoadOptions() {
  auto value = [this](const char *column) {
    const QVariant v = m_rsOptions.field(QLatin1String(column));
    if (!v.isValid())
      throw plat::Error(94, QStringLiteral("Invalid use of Null"));
    return v;
  };
  auto text = [&value](const char *column) { return value(column).toString(); };
  auto whole = [&text](const char *column) {
    const auto number = numberOf(text(column));
    if (!number)
      throw plat::Error(13, kTypeMismatch);
    return plat::cint(*number);
  };
  // A Null, or a value the editor cannot show, leaves its control as it stands or at a new
  // configuration's value (what Done then stores), is logged and named once, and the load goes on.
  QStringList nulls;
  auto passOver = [this, &nulls](const char *column, const QString &why) {
    nulls << QLatin1String(column);
    LogEvent(SrcClient, CatErro,
             QStringLiteral("Options Column ") + QLatin1String(column) + why +
                 QStringLiteral(", Shown as the Editor's Default"),
             QStringLiteral("frmConfig.LoadOptions"));
  };
  auto stored = [this, &passOver](const char *column) {
    if (!m_rsOptions.field(QLatin1String(column)).isNull())
      return true;
    passOver(column, QStringLiteral(" is Null"));
    return false;
  };
  // The stored whole number when it is one from low to high.
  auto shown = [&stored, &whole, &passOver](const char *column, int low,
                                            int high) -> std::optional<int> {
    if (!stored(column))
      return std::nullopt;
    try {
      const int v = whole(column);
      if (v >= low && v <= high)
        return v;
    } catch (const plat::Error &) {
    }
    passOver(column, QStringLiteral(" Holds a Value the Editor Cannot Show"));
    return std::nullopt;
  };
  // A check box takes 0 or 1 (2 shows it greyed).
  auto setSwitch = [&shown](QCheckBox *box, const char *column) {
    if (const auto v = shown(column, 0, 2))
      box->setChecked(*v != 0);
  };
  auto number = [&shown](const char *column) {
    return shown(column, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  };
  auto flag = [&number](const char *column) { return number(column).value_or(0) != 0; };
  auto timeOut = [&number](const char *column, const char *fresh) {
    const auto v = number(column);
    return v ? QString::number(*v) : QLatin1String(fresh);
  };

  if (stored("Extension"))
    txtExtension->setText(text("Extension").trimmed());
  if (stored("SBIPAddress"))
    txtIPAddress->setText(text("SBIPAddress").trimmed());
  if (stored("SBPort"))
    txtIPPort->setText(text("SBPort").trimmed());
  // Time-outs without a value get those of a new configuration.
  txtNoAnswer->setText(timeOut("NoAnswerTimeOut", "30"));
  txtHold->setText(timeOut("HoldTimeOut", "120"));
  setSwitch(chkCIDAlways, "CIDAlways");
  setSwitch(chkRecordAlways, "RecordAlways");
  optRouting[size_t(shown("CallRoutingMode", 0, 3).value_or(0))]->setChecked(true);
  setSwitch(chkAutoMin, "AutoMin");
  setSwitch(chkExpandDetails, "ExpandDetails");
  setSwitch(chkSavePass, "SavePass");
  chkSavePass->setEnabled(chkSavePass->isChecked());
  m_bSavePassAtLoad = chkSavePass->isChecked();
  if (flag("InboundAlertPop"))
    optAlertPopWav->setChecked(true);
  if (flag("InboundAlert"))
    optAlertWav->setChecked(true);
  if (flag("InboundPop"))
    optAlertPop->setChecked(true);
  FillAlertLists();
  const char *const wavColumns[] = {"InboundAlertWav", "MissedAlertWav", "DNDAlertWav",
                                    "MessageAlertWav"};
  for (int i = 0; i < 4; ++i)
    if (stored(wavColumns[i]))
      plat::ui::showStoredChoice(cboAlertWav[size_t(i)], text(wavColumns[i]).trimmed());
  setSwitch(chkAlertPlayMissed, "MissedAlert");
  setSwitch(chkAlertPlayDND, "DNDAlert");
  txtAlertDNDTimeout->setText(stored("DNDAlertTimer") ? text("DNDAlertTimer").trimmed()
                                                      : QStringLiteral("30"));
  setSwitch(chkAlertPlayMessage, "MessageAlert");
  if (!nulls.isEmpty())
    plat::ui::msgBox(QStringLiteral("These settings of the configuration hold no value, or one the "
                                    "editor cannot show, and show the editor's defaults, which "
                                    "Done stores:\r\n") +
                         nulls.join(QStringLiteral(", ")),
                     plat::ui::Exclamation, QStringLiteral("Configuration Values"));
}

void frmConfig::FillAlertLists() {
  const QStringList sounds =
      QDir(hox::g_strSoundPath)
          .entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (QComboBox *box : cboAlertWav) {
    box->clear();
    box->addItems(sounds);
    box->setCurrentIndex(-1);
  }
}

void frmConfig::AdvisoryCheck() {
  int minimum = 0;
  if (chkCIDAlways->isChecked() && chkRecordAlways->isChecked())
    minimum = 55;
  else if (chkCIDAlways->isChecked())
    minimum = 45;
  else if (chkRecordAlways->isChecked())
    minimum = 40;
  const auto number = numberOf(txtNoAnswer->text());
  if (!number || *number >= minimum)
    return;
  plat::ui::msgBox(QStringLiteral("Based on your Caller ID Options, the No answer timeout setting "
                                  "seems too short.\r\nRecommended minimum No answer timeout is %1 "
                                  "seconds.")
                       .arg(minimum),
                   plat::ui::Information, QStringLiteral("System Advisory"));
}

void frmConfig::chkCIDAlways_Click() {
  AdvisoryCheck();
}

void frmConfig::chkRecordAlways_Click() {
  AdvisoryCheck();
}

// The time-out and interval checks: 0 accepted, 1 not a number, 2 below 1, 3 too large.
bool frmConfig::TimeOutCheck(QLineEdit *box, bool hold) {
  const bool timer = box == txtAlertDNDTimeout;
  const auto number = numberOf(box->text());
  QString refusal;
  const double limit = timer ? 999 : 999999999;
  double rounded = 0;
  if (!number) {
    refusal = timer ? QStringLiteral("You must use numbers for Timer!")
                    : QStringLiteral("You must use numbers for TimeOuts!");
  } else {
    rounded = plat::roundHalfEven(*number);
    if (rounded < 1)
      refusal = timer  ? QStringLiteral("You can not use negative numbers for Timer!")
                : hold ? QStringLiteral("You can not use negative numbers for TimeOuts!")
                       : QStringLiteral("You must use positive numbers for TimeOuts!");
    else if (rounded > limit)
      refusal = timer ? QStringLiteral("You can not numbers larger than 999 for Timer!")
                      : QStringLiteral("You can not use numbers this large for TimeOuts!");
  }
  if (refusal.isEmpty()) {
    box->setText(QString::number(qint64(rounded)));
    return true;
  }
  plat::ui::msgBox(refusal, plat::ui::Question, QStringLiteral("Invalid Entry"));
  box->selectAll();
  box->setFocus();
  return false;
}

bool frmConfig::txtHold_Validate() {
  return TimeOutCheck(txtHold, true);
}

bool frmConfig::txtNoAnswer_Validate() {
  const bool accepted = TimeOutCheck(txtNoAnswer, false);
  // The advisory follows an acceptance and a refusal for the range, not a text that is no number.
  if (numberOf(txtNoAnswer->text()))
    AdvisoryCheck();
  if (!accepted)
    txtNoAnswer->setFocus();
  return accepted;
}

bool frmConfig::txtAlertDNDTimeout_Validate() {
  return TimeOutCheck(txtAlertDNDTimeout, false);
}

void frmConfig::optAlert_Click() {
  const bool withSound = !optAlertPop->isChecked();
  cboAlertWav[0]->setEnabled(withSound);
  if (!withSound)
    cmdPlayAlert[0]->setEnabled(false);
  else if (g_bSoundDevice)
    cmdPlayAlert[0]->setEnabled(true);
}

void frmConfig::chkAlertPlay_Click(int Index) {
  QCheckBox *box = Index == 1   ? chkAlertPlayMissed
                   : Index == 2 ? chkAlertPlayDND
                                : chkAlertPlayMessage;
  const bool on = box->isChecked();
  cboAlertWav[size_t(Index)]->setEnabled(on);
  if (g_bSoundDevice)
    cmdPlayAlert[size_t(Index)]->setEnabled(on);
  if (Index == 2)
    txtAlertDNDTimeout->setEnabled(on);
}

void frmConfig::cmdPlayAlert_Click(int Index) {
  const QString procedure = QStringLiteral("frmConfig.cmdPlayAlert_Click");
  QPushButton *play = cmdPlayAlert[size_t(Index)];
  const QString name = plat::ui::choiceValue(cboAlertWav[size_t(Index)]).trimmed();
  if (name.isEmpty())
    return;
  play->setEnabled(false);
  bool loaded = false;
  if (m_objMMControl) {
    m_objMMControl->CloseWaveFile();
    loaded = m_objMMControl->LoadWaveFile(hox::g_strSoundPath + QLatin1Char('/') + name, true);
  }
  if (loaded)
    LogEvent(SrcClient, CatSyst, QStringLiteral("Playing Alert: ") + name, procedure);
  else
    LogEvent(SrcClient, CatErro, QStringLiteral("Failed to Play Alert: ") + name, procedure);
  play->setEnabled(true);
  play->setFocus();
}

} // namespace hoxcfg
