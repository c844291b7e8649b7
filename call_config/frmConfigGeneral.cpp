// The General and Alerts tabs of frmConfig: their load from the Options row, the entry checks,
// the advisory on the no-answer time-out and the alert sounds.

#include "audio_media/clsMMControl.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Rounding.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QAbstractButton>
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

// The trimmed text is parsed as a double. Empty or unparsable text gives nullopt, and so does any
// infinite or NaN result.
std::optional<double> numberOf(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

} // namespace

// The Options row is read column by column through the schema. All boxes are filled, the shown
// values are snapshotted, and then one message lists every column that fell back.
void frmConfig::LoadOptions() {
  const hox::config::Table &schema = *hox::config::TableNamed(QStringLiteral("Options"));
  // Each value through the configuration's schema: a Null, or a value that is no number or
  // outside its range, shows a new configuration's value, is logged and named once; Apply
  // stores it only when the user changes the box.
  QStringList nulls;
  // Each fallback is logged with its fault text. The fallback value is still returned, so every
  // box gets a value.
  auto read = [this, &schema, &nulls](const char *column) {
    const hox::config::Reading reading =
        hox::config::Read(*hox::config::ColumnNamed(schema, QLatin1String(column)),
                          m_rsOptions.field(QLatin1String(column)));
    if (reading.fellBack()) {
      nulls << QLatin1String(column);
      LogEvent(SrcClient, CatErro,
               QStringLiteral("Options Column ") + QLatin1String(column) +
                   hox::config::FaultText(reading.fault) +
                   QStringLiteral(", Shown as the Value of a New Configuration"),
               QStringLiteral("frmConfig.LoadOptions"));
    }
    return reading.value;
  };
  auto text = [&read](const char *column) { return read(column).toString().trimmed(); };
  // Any nonzero value checks the box, so both 1 and -1 read as on.
  auto on = [&read](const char *column) { return read(column).toInt() != 0; };

  txtExtension->setText(text("Extension"));
  txtIPAddress->setText(text("SBIPAddress"));
  txtIPPort->setText(text("SBPort"));
  plat::ui::showStored(txtNoAnswer, text("NoAnswerTimeOut"));
  plat::ui::showStored(txtHold, text("HoldTimeOut"));
  chkCIDAlways->setChecked(on("CIDAlways"));
  chkRecordAlways->setChecked(on("RecordAlways"));
  // The stored mode is used directly as an index into optRouting. OptionsFromBoxes writes a value
  // from 0 to 3.
  optRouting[size_t(read("CallRoutingMode").toInt())]->setChecked(true);
  chkAutoMin->setChecked(on("AutoMin"));
  chkExpandDetails->setChecked(on("ExpandDetails"));
  chkSavePass->setChecked(on("SavePass"));
  // SavePass can be cleared here but never turned on. m_bSavePassAtLoad records the loaded state
  // so later code can compare against it.
  chkSavePass->setEnabled(chkSavePass->isChecked());
  m_bSavePassAtLoad = chkSavePass->isChecked();
  const bool alertPopWav = on("InboundAlertPop");
  const bool alertWav = on("InboundAlert");
  const bool alertPop = on("InboundPop");
  // Each flag that is set checks its button, in this order. When none is set, the buttons stay as
  // they were.
  if (alertPopWav)
    optAlertPopWav->setChecked(true);
  if (alertWav)
    optAlertWav->setChecked(true);
  if (alertPop)
    optAlertPop->setChecked(true);
  // FillAlertLists clears every list and its selection, so it must run before the stored sound
  // names are shown.
  FillAlertLists();
  const char *const wavColumns[] = {"InboundAlertWav", "MissedAlertWav", "DNDAlertWav",
                                    "MessageAlertWav"};
  // Index i matches cboAlertWav: 0 inbound, 1 missed, 2 DND, 3 message. OptionsFromBoxes uses the
  // same order.
  for (int i = 0; i < 4; ++i)
    plat::ui::showStoredChoice(cboAlertWav[size_t(i)], text(wavColumns[i]));
  chkAlertPlayMissed->setChecked(on("MissedAlert"));
  chkAlertPlayDND->setChecked(on("DNDAlert"));
  plat::ui::showStored(txtAlertDNDTimeout, text("DNDAlertTimer"));
  chkAlertPlayMessage->setChecked(on("MessageAlert"));
  // The snapshot is taken after every box is set. TimeOutCheck compares against it to let an
  // unchanged value pass.
  m_optionsShown = OptionsFromBoxes();
  // Notes gathered earlier in the load are listed first. The notes are then cleared so the next
  // load starts empty.
  nulls = m_loadNotes + nulls;
  m_loadNotes.clear();
  if (!nulls.isEmpty())
    plat::ui::msgBox(this,
                     QStringLiteral("These settings of the configuration hold no value, or one the "
                                    "editor cannot show, and show those of a new configuration; "
                                    "each is kept as stored unless you change it:\r\n") +
                         nulls.join(QStringLiteral(", ")),
                     plat::ui::Exclamation, QStringLiteral("Configuration Values"));
}

// Checkboxes become 1 or 0, while the three inbound alert buttons become -1 or 0. An empty sound
// becomes a single space, and an empty DND timer becomes "30". The two time-outs are taken as
// typed.
QVariantMap frmConfig::OptionsFromBoxes() const {
  auto check = [](const QAbstractButton *b) { return b->isChecked() ? 1 : 0; };
  auto flag = [](const QAbstractButton *b) { return b->isChecked() ? -1 : 0; };
  auto wav = [](const QComboBox *box) {
    const QString text = plat::ui::choiceValue(box).trimmed();
    return text.isEmpty() ? QStringLiteral(" ") : text;
  };
  // The last checked routing button gives the mode. When none is checked, the mode is 0.
  int mode = 0;
  for (int i = 0; i < 4; ++i)
    if (optRouting[size_t(i)]->isChecked())
      mode = i;
  const QString timer = txtAlertDNDTimeout->text().trimmed();
  return {{QStringLiteral("CIDAlways"), check(chkCIDAlways)},
          {QStringLiteral("RecordAlways"), check(chkRecordAlways)},
          {QStringLiteral("NoAnswerTimeOut"), txtNoAnswer->text()},
          {QStringLiteral("HoldTimeOut"), txtHold->text()},
          {QStringLiteral("CallRoutingMode"), mode},
          {QStringLiteral("AutoMin"), check(chkAutoMin)},
          {QStringLiteral("ExpandDetails"), check(chkExpandDetails)},
          {QStringLiteral("SavePass"), check(chkSavePass)},
          {QStringLiteral("InboundAlertPop"), flag(optAlertPopWav)},
          {QStringLiteral("InboundAlert"), flag(optAlertWav)},
          {QStringLiteral("InboundPop"), flag(optAlertPop)},
          {QStringLiteral("InboundAlertWav"), wav(cboAlertWav[0])},
          {QStringLiteral("MissedAlert"), check(chkAlertPlayMissed)},
          {QStringLiteral("MissedAlertWav"), wav(cboAlertWav[1])},
          {QStringLiteral("DNDAlert"), check(chkAlertPlayDND)},
          {QStringLiteral("DNDAlertWav"), wav(cboAlertWav[2])},
          {QStringLiteral("DNDAlertTimer"), timer.isEmpty() ? QStringLiteral("30") : timer},
          {QStringLiteral("MessageAlert"), check(chkAlertPlayMessage)},
          {QStringLiteral("MessageAlertWav"), wav(cboAlertWav[3])}};
}

// The .wav files of the sound folder are listed by name, ignoring case. All four lists get the
// same entries and no selection. A folder that cannot be read gives empty lists.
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

// The recommended minimum is 55 seconds with both options, 45 with Caller ID only, 40 with
// recording only, and 0 with neither. For example, Caller ID alone with "30" typed gives 30 < 45,
// so the advisory names 45. Text that is not a number shows nothing. Nothing is changed; the user
// is only told.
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
  plat::ui::msgBox(this,
                   QStringLiteral("Based on your Caller ID Options, the No answer timeout setting "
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
  // The value the box showed at the load (or the last Apply) is kept, whatever its range; Done
  // asks about one outside the range.
  const QString column = box == txtHold       ? QStringLiteral("HoldTimeOut")
                         : box == txtNoAnswer ? QStringLiteral("NoAnswerTimeOut")
                                              : QStringLiteral("DNDAlertTimer");
  // Text equal to the value shown at the load is accepted as it stands, even outside the column's
  // range.
  if (m_optionsShown.contains(column) && box->text() == m_optionsShown.value(column).toString())
    return true;
  // The timer only changes which refusal texts are used.
  const bool timer = box == txtAlertDNDTimeout;
  const auto number = numberOf(box->text());
  QString refusal;
  // The range a typed value keeps is its column's.
  const hox::config::Column &range =
      *hox::config::ColumnNamed(*hox::config::TableNamed(QStringLiteral("Options")), column);
  double rounded = 0;
  if (!number) {
    refusal = timer ? QStringLiteral("You must use numbers for Timer!")
                    : QStringLiteral("You must use numbers for TimeOuts!");
  } else {
    // The value is rounded half to even, so 2.5 gives 2 and 3.5 gives 4. The rounded value is
    // range-checked and written back as an integer, so "12.5" becomes "12".
    rounded = plat::roundHalfEven(*number);
    // Below the low bound, the hold box says "negative" and the no-answer box says "positive".
    if (rounded < range.entryLow)
      refusal = timer  ? QStringLiteral("You can not use negative numbers for Timer!")
                : hold ? QStringLiteral("You can not use negative numbers for TimeOuts!")
                       : QStringLiteral("You must use positive numbers for TimeOuts!");
    else if (rounded > range.entryHigh)
      refusal = timer ? QStringLiteral("You can not numbers larger than 999 for Timer!")
                      : QStringLiteral("You can not use numbers this large for TimeOuts!");
  }
  if (refusal.isEmpty()) {
    box->setText(QString::number(qint64(rounded)));
    return true;
  }
  // After a refusal the text is selected and focused, and false tells the caller to keep the user
  // in the box.
  plat::ui::msgBox(this, refusal, plat::ui::Question, QStringLiteral("Invalid Entry"));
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
  // The focus returns to the box after the advisory's message has been shown.
  if (!accepted)
    txtNoAnswer->setFocus();
  return accepted;
}

bool frmConfig::txtAlertDNDTimeout_Validate() {
  return TimeOutCheck(txtAlertDNDTimeout, false);
}

void frmConfig::optAlert_Click() {
  // Only the Pop-only choice has no sound. When sound is on but there is no sound device, the play
  // button keeps its current state.
  const bool withSound = !optAlertPop->isChecked();
  cboAlertWav[0]->setEnabled(withSound);
  if (!withSound)
    cmdPlayAlert[0]->setEnabled(false);
  else if (g_bSoundDevice)
    cmdPlayAlert[0]->setEnabled(true);
}

void frmConfig::chkAlertPlay_Click(int Index) {
  // Index 1 is missed, 2 is DND, and any other index is message. The same index selects the sound
  // list and the play button.
  QCheckBox *box = Index == 1   ? chkAlertPlayMissed
                   : Index == 2 ? chkAlertPlayDND
                                : chkAlertPlayMessage;
  const bool on = box->isChecked();
  cboAlertWav[size_t(Index)]->setEnabled(on);
  if (g_bSoundDevice)
    cmdPlayAlert[size_t(Index)]->setEnabled(on);
  // The DND timer only applies while the DND sound is on.
  if (Index == 2)
    txtAlertDNDTimeout->setEnabled(on);
}

void frmConfig::cmdPlayAlert_Click(int Index) {
  // LogEvent is called directly here, so the "frmConfig." prefix is written into the name.
  const QString procedure = QStringLiteral("frmConfig.cmdPlayAlert_Click");
  QPushButton *play = cmdPlayAlert[size_t(Index)];
  const QString name = plat::ui::choiceValue(cboAlertWav[size_t(Index)]).trimmed();
  if (name.isEmpty())
    return;
  // The play button is off while the file loads and is re-enabled afterwards, whatever the
  // outcome.
  play->setEnabled(false);
  bool loaded = false;
  if (m_objMMControl) {
    m_objMMControl->CloseWaveFile();
    loaded = m_objMMControl->LoadWaveFile(hox::g_strSoundPath + QLatin1Char('/') + name, true);
  }
  // Without a media control the alert is logged as failed to play.
  if (loaded)
    LogEvent(SrcClient, CatSyst, QStringLiteral("Playing Alert: ") + name, procedure);
  else
    LogEvent(SrcClient, CatErro, QStringLiteral("Failed to Play Alert: ") + name, procedure);
  play->setEnabled(true);
  play->setFocus();
}

} // namespace hoxcfg
