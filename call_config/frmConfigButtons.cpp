// The Buttons tab of frmConfig: HoxClient's fifteen action buttons, each a label, a prompt and
// the name of an action.

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/db/RecordsetModel.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace hoxcfg {

using hox::CatSyst;
using hox::SrcClient;

namespace {

const QString kRefusalTitle = QStringLiteral("Error Updating Configuration");

void log(const QString &text, const QString &procedure) {
  LogEvent(SrcClient, CatSyst, text, QStringLiteral("frmConfig.") + procedure);
}

// The label box holds line breaks as "\n"; the table keeps them as CR LF, the form every
// configuration database holds them in.
QString labelToStore(const QString &text) {
  // Example: "Line1\nLine2" becomes "Line1\r\nLine2".
  return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// A value of the current button through the schema, as HoxClient reads it.
QString stored(const plat::db::Recordset &buttons, const char *column) {
  return hox::config::Field(QStringLiteral("Buttons"), buttons, QLatin1String(column)).toString();
}

// The reverse of labelToStore: "Line1\r\nLine2" becomes "Line1\nLine2". A lone CR is left as it
// is.
QString labelToShow(const QString &text) {
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Loads the selected button into the editor. A grid row of 0 or less snaps to row 1, and an empty
// table loads nothing.
void frmConfig::gridButtons_Click() {
  const QString procedure = QStringLiteral("gridButtons_Click");
  try {
    log(QStringLiteral("Button Grid Clicked."), procedure);
    if (m_rsButtons.recordCount() == 0)
      return;
    const int row = std::max(1, GridRow(gridButtons));
    SetGridRow(gridButtons, row);
    m_rsButtons.setAbsolutePosition(row);
    // Clears the label preview left from the previously loaded button.
    cmdButtonTest->setText(QString());
    txtButtonNumber->setText(m_rsButtons.field(QStringLiteral("Number")).toString());
    const QString label = labelToShow(stored(m_rsButtons, "Label"));
    // A stored label longer than the limit shows whole: the limit restrains typing only.
    txtButtonLabel->setProperty("storedLength", label.size() + label.count(QLatin1Char('\n')));
    txtButtonLabel->setPlainText(label);
    const QString prompt = stored(m_rsButtons, "Prompt");
    // A prompt or action the lists lack shows as stored and is saved back unchanged.
    if (plat::ui::showStoredChoice(cboButtonPrompt, prompt) < 0)
      cboButtonPrompt->setCurrentIndex(cboButtonPrompt->findText(
          QStringLiteral("None"), Qt::MatchExactly | Qt::MatchCaseSensitive));
    plat::ui::showStoredChoice(cboButtonAction, stored(m_rsButtons, "Action"));
    // A labelled button whose action is unselected or missing from the list only draws a warning;
    // the values still load.
    if (!txtButtonLabel->toPlainText().trimmed().isEmpty() &&
        (cboButtonAction->currentIndex() < 0 || plat::ui::isUnlistedChoice(cboButtonAction)))
      plat::ui::msgBox(this, QStringLiteral("Missing Action on Button! Please Assign an Action."),
                       plat::ui::Question, QStringLiteral("Configuration Error"));
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error in Button Grid Control"), e.number(),
                e.description());
  }
}

// A blank label is refused, so a button is emptied through Delete rather than by saving blank
// boxes.
void frmConfig::cmdSaveButton_Click() {
  const QString procedure = QStringLiteral("cmdSaveButton_Click");
  try {
    if (txtButtonLabel->toPlainText().trimmed().isEmpty()) {
      plat::ui::msgBox(this, QStringLiteral("Each Active Button must have a Non-Blank Label!"),
                       plat::ui::Question, kRefusalTitle);
      txtButtonLabel->setFocus();
      return;
    }
    if (cboButtonAction->currentIndex() < 0) {
      plat::ui::msgBox(this, QStringLiteral("Each Button Must have an Action Assigned!"),
                       plat::ui::Question, kRefusalTitle);
      cboButtonAction->setFocus();
      return;
    }
    const int row = std::max(1, GridRow(gridButtons));
    m_rsButtons.setAbsolutePosition(row);
    // A button with no prompt chosen is saved with "None".
    if (cboButtonPrompt->currentIndex() < 0)
      cboButtonPrompt->setCurrentIndex(cboButtonPrompt->findText(QStringLiteral("None")));
    // Number is part of the row so RowAccepted sees the whole record, but it is never written
    // back.
    const hox::config::RowValues values{
        {QStringLiteral("Number"), m_rsButtons.field(QStringLiteral("Number"))},
        {QStringLiteral("Label"), labelToStore(txtButtonLabel->toPlainText())},
        {QStringLiteral("Prompt"), plat::ui::choiceValue(cboButtonPrompt)},
        {QStringLiteral("Action"), plat::ui::choiceValue(cboButtonAction)}};
    // The current record's values for the same four columns are compared with what the editor
    // holds.
    const hox::config::RowValues stored = CurrentRow(m_rsButtons, values);
    if (!RowAccepted(QStringLiteral("Buttons"), &stored, values,
                     {{QStringLiteral("Label"), txtButtonLabel},
                      {QStringLiteral("Prompt"), cboButtonPrompt},
                      {QStringLiteral("Action"), cboButtonAction}}))
      return;
    // Number identifies the button and is left out of the write.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      if (it.key() != QLatin1String("Number"))
        m_rsButtons.setField(it.key(), it.value());
    m_rsButtons.update();
    log(QStringLiteral("Button Configuration Saved"), procedure);
    m_modelButtons->refresh();
    SetGridRow(gridButtons, row);
    gridButtons_Click();
  } catch (const plat::Error &e) {
    m_rsButtons.discardEdit();
    ReportError(procedure, QStringLiteral("Error Saving Button Configuration"), e.number(),
                e.description());
  }
}

void frmConfig::cmdDeleteButton_Click() {
  const QString procedure = QStringLiteral("cmdDeleteButton_Click");
  try {
    const int row = std::max(1, GridRow(gridButtons));
    m_rsButtons.setAbsolutePosition(row);
    // The record itself stays, with the three columns set to one blank, so the table keeps the
    // same rows and the grid the same row count.
    for (const char *column : {"Label", "Prompt", "Action"})
      m_rsButtons.setField(QLatin1String(column), QStringLiteral(" "));
    m_rsButtons.update();
    log(QStringLiteral("Button Configuration Deleted"), procedure);
    m_modelButtons->refresh();
    SetGridRow(gridButtons, row);
    gridButtons_Click();
  } catch (const plat::Error &e) {
    m_rsButtons.discardEdit();
    ReportError(procedure, QStringLiteral("Error Deleting Button Configuration"), e.number(),
                e.description());
  }
}

// Shows the label on the test button exactly as typed, line breaks included, so its look can be
// checked before saving.
void frmConfig::cmdButtonTest_Click() {
  cmdButtonTest->setText(txtButtonLabel->toPlainText());
}

} // namespace hoxcfg
