#include "call_config/modPromptRecord.h"

#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "call_config/modServerChanges.h"
#include "platform/ui/BoundedList.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QListWidget>
#include <QPushButton>

#include <map>

namespace hoxcfg {

namespace {

const QString kUnconfirmedTip = QStringLiteral(
    "Not confirmed: the DataServer did not answer a change of this prompt and could not be read "
    "after it. It is read before the prompt is stored in a row or changed again.");

QFont marked(QFont font) {
  font.setItalic(true);
  return font;
}

} // namespace

void MarkUnconfirmedPrompts(QListWidget *list) {
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem *item = list->item(i);
    const bool unconfirmed = UnknownChangeOfWave(item->text()) != nullptr;
    item->setFont(unconfirmed ? marked(list->font()) : list->font());
    item->setToolTip(unconfirmed ? kUnconfirmedTip : QString());
  }
}

void MarkUnconfirmedPrompts(QComboBox *combo) {
  for (int i = 0; i < combo->count(); ++i) {
    const bool unconfirmed = UnknownChangeOfWave(combo->itemText(i)) != nullptr;
    combo->setItemData(i, unconfirmed ? QVariant(marked(combo->font())) : QVariant(), Qt::FontRole);
    combo->setItemData(i, unconfirmed ? QVariant(kUnconfirmedTip) : QVariant(), Qt::ToolTipRole);
  }
}

bool SettlePromptsNamed(frmConfig &form, bool closing, QStringList *gone) {
  // Done and Apply read every prompt the rows name, in one read: another program may have deleted
  // one on the server since the start. The close reads only those of the record.
  if (closing && UnknownChanges().empty())
    return true;
  // The rows of the working copy that name each prompt, as the user knows them.
  std::map<QString, QStringList> named;
  const auto scan = [&named, closing](const plat::db::Recordset &rs, const QString &key,
                                      const QString &label) {
    const int prompt = rs.fieldIndex(QStringLiteral("Prompt"));
    const int keyField = rs.fieldIndex(key);
    for (int row = 0; rs.isOpen() && prompt >= 0 && row < rs.recordCount(); ++row) {
      const QString wave = rs.valueAt(row, prompt).toString().trimmed();
      const UnknownChange *entry = UnknownChangeOfWave(wave);
      QString serverName;
      if (entry != nullptr)
        serverName = entry->serverName;
      else if (!closing && wave.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        // The copies here are named in lower case, as the listing gives them; a row may name
        // one with capitals.
        serverName = wave.left(wave.size() - 3).toLower() + QStringLiteral("vox");
      if (!serverName.isEmpty())
        named[serverName] << label + rs.valueAt(row, keyField).toString();
    }
  };
  scan(form.m_rsButtons, QStringLiteral("Number"), QStringLiteral("Button# "));
  scan(form.m_rsContacts, QStringLiteral("Name"), QStringLiteral("Contact: "));
  if (named.empty())
    return true;

  const QString procedure = QStringLiteral("frmConfig.SettlePromptsNamed");
  QStringList files;
  QStringList here; // those with a copy here before the read
  for (const auto &[serverName, rows] : named) {
    files << serverName;
    if (QFile::exists(hox::g_strPromptPath + QLatin1Char('/') +
                      serverName.left(serverName.size() - 3) + QStringLiteral("wav")))
      here << serverName;
  }
  // A close waits for one read-back at most: one that has waited for a read of the server
  // already (a change's read-back, or a read it cut short) reads no more, nor does one that comes
  // while another wait of the window runs (the read would nest in it).
  const bool mayRead =
      !closing || (!ServerReadDuringClose(&form) && !plat::ui::WaitGuard::busy(&form));
  std::map<QString, Settled> settled;
  if (mayRead) {
    // A read of the server: a close meanwhile cuts it short (nothing is changed by it).
    plat::ui::WaitGuard wait(&form);
    wait.disable({form.cmdOk, form.cmdApply, form.cmdCancel});
    settled = SettlePrompts(&form, files, !closing);
  } else {
    LogEvent(hox::SrcClient, hox::CatErro,
             QStringLiteral("Prompts Named by Rows Not Read at the Close, It Waited for a Read of "
                            "the DataServer Already: ") +
                 files.join(QStringLiteral(", ")),
             procedure);
  }
  QStringList unread;
  bool anyGone = false;
  for (const auto &[serverName, rows] : named) {
    const QString wave = serverName.left(serverName.size() - 3) + QStringLiteral("wav");
    const auto it = settled.find(serverName);
    switch (it == settled.end() ? Settled::Unread : it->second) {
    case Settled::Held:
      break;
    case Settled::Absent:
      // Gone now (a row naming a prompt that was never here is the store's rule's alone).
      if (!here.contains(serverName))
        break;
      anyGone = true;
      if (gone != nullptr)
        *gone << wave + QStringLiteral(", named by ") + rows.join(QStringLiteral(", "));
      break;
    case Settled::Unread:
      unread << wave + QStringLiteral(", named by ") + rows.join(QStringLiteral(", "));
      break;
    }
  }
  if (anyGone) {
    // The lists offer only what the server holds; a box showing a gone prompt keeps it, and the
    // store's rule names the row.
    form.RefreshPromptList();
    for (QComboBox *combo : {form.cboButtonPrompt, form.cboContactPrompt})
      for (int i = combo->count() - 1; i >= 0; --i)
        if (i != combo->currentIndex() &&
            combo->itemText(i).endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) &&
            !QFile::exists(hox::g_strPromptPath + QLatin1Char('/') + combo->itemText(i)))
          combo->removeItem(i);
  }
  MarkUnconfirmedPrompts(form.flstPrompts);
  MarkUnconfirmedPrompts(form.cboButtonPrompt);
  MarkUnconfirmedPrompts(form.cboContactPrompt);
  if (unread.isEmpty())
    return true;
  LogEvent(
      hox::SrcClient, hox::CatErro,
      QStringLiteral("Prompts Named by Rows Not Confirmed, the DataServer Could Not Be Read: ") +
          unread.join(QStringLiteral("; ")),
      procedure);
  // The close's store does not store those rows, and its one message names them.
  if (closing)
    return true;
  plat::ui::msgBox(&form,
                   QStringLiteral("These prompts may have been deleted on the DataServer, which "
                                  "could not be read to check them. Nothing was stored; press "
                                  "Done again to check once more, or give those rows another "
                                  "prompt:\r\n") +
                       MessageList(unread, QStringLiteral("Prompts Not Confirmed")),
                   plat::ui::Exclamation, QStringLiteral("Error Updating Configuration"));
  return false;
}

QString MessageList(const QStringList &items, const QString &heading) {
  // One line an item: a line break inside one (a refusal's text) would make it look like two.
  QStringList lines;
  for (const QString &item : items)
    lines << QString(item).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return plat::ui::boundedList(
      lines, QStringLiteral("\r\n"), heading, [](const QString &title, const QStringList &all) {
        LogEvent(hox::SrcClient, hox::CatErro,
                 title + QStringLiteral(" (") + QString::number(all.size()) + QLatin1Char(')'),
                 QStringLiteral("MessageList"), all.join(QStringLiteral("\r\n")));
        return ConfigLog().Active()
                   ? QDir::toNativeSeparators(ConfigLog().FilePath(QDate::currentDate()))
                   : QString();
      });
}

} // namespace hoxcfg
