/*
 * Edits the nine canned e-mail replies held in the gEmailReplies table, one line box per reply.
 * exec runs Form_Load, which copies replies 1 to 9 into the boxes and clears every change flag;
 * typing in a box then marks that box, and the window, changed. Done first checks each changed
 * box's text, then strips double quotes, writes the text back into its reply with Changed set, and
 * raises gbEmailRepliesChanged and the contacts window's bChanged. Nothing reaches the server
 * here: the contacts window's Done uploads the marked replies.
 */
#include "mailbox_editor/email_admin/dlgEMailResponses.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "platform/ui/StoredValues.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tlx {

namespace {

// The settings store matches value names without regard to case, so both spellings meet.
const QString kLoadKey = QStringLiteral("EditEmailResponses");
const QString kSaveKey = QStringLiteral("EditEMailResponses");

} // namespace

dlgEMailResponses::dlgEMailResponses(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEMailResponses"));
  // No control box; Esc is Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setWindowTitle(QStringLiteral("E-Mail Responses"));
  setSizeGripEnabled(true);

  auto *grid = new QGridLayout;
  // The label is numbered from one and the object name from zero, so the first box shows "1." and
  // is named txtEmailResponse(0).
  for (int i = 0; i < static_cast<int>(txtEmailResponse.size()); ++i) {
    const auto at = static_cast<std::size_t>(i);
    lblEmailResponse[at] = new QLabel(QStringLiteral("%1.").arg(i + 1), this);
    lblEmailResponse[at]->setObjectName(QStringLiteral("lblEmailResponse(%1)").arg(i));
    txtEmailResponse[at] = new QLineEdit(this);
    txtEmailResponse[at]->setObjectName(QStringLiteral("txtEmailResponse(%1)").arg(i));
    txtEmailResponse[at]->setMaxLength(kReplyMaxLength);
    txtEmailResponse[at]->setMinimumWidth(
        txtEmailResponse[at]->fontMetrics().horizontalAdvance(u'x') * 60);
    lblEmailResponse[at]->setBuddy(txtEmailResponse[at]);
    grid->addWidget(lblEmailResponse[at], i, 0);
    grid->addWidget(txtEmailResponse[at], i, 1);
    // The lambda captures i, so each box's handler marks only its own flag.
    connect(txtEmailResponse[at], &QLineEdit::textChanged, this,
            [this, i] { txtEmailResponse_Change(i); });
  }

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnDone);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(btnDone, &QPushButton::clicked, this, &dlgEMailResponses::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgEMailResponses::btnCancel_Click);
  plat::ui::limitTypingOnly(this);
}

dlgEMailResponses::~dlgEMailResponses() = default;

int dlgEMailResponses::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEMailResponses::Form_Load() {
  setWindowIcon(AppIcon());
  setWindowTitle(QStringLiteral("E-mail Responses -") + gstrMailboxCaption);
  PositionThisForm(this, kLoadKey, false);
  for (std::size_t i = 0; i < txtEmailResponse.size(); ++i) {
    // The reply table is read from index 1, so box 0 shows reply 1 and box 8 shows reply 9.
    txtEmailResponse[i]->setText(gEmailReplies[static_cast<int>(i) + 1].ReplyText);
    // setText fired each box's change handler, so the per-box flags are cleared after it.
    m_bBoxChanged[i] = false;
  }
  // Last: filling the boxes ran their change handlers.
  m_bChanged = false;
}

void dlgEMailResponses::txtEmailResponse_Change(int Index) {
  m_bChanged = true;
  m_bBoxChanged[static_cast<std::size_t>(Index)] = true;
}

void dlgEMailResponses::btnDone_Click() {
  // Every changed box is checked before any is stored, so one refused text leaves the whole table
  // untouched and the window open.
  for (std::size_t i = 0; i < txtEmailResponse.size(); ++i)
    if (m_bBoxChanged[i] && !plat::ui::typedTextsSendable(
                                {{txtEmailResponse[i], QStringLiteral("response %1").arg(i + 1)}}))
      return;
  if (m_bChanged) {
    for (std::size_t i = 0; i < txtEmailResponse.size(); ++i) {
      if (!m_bBoxChanged[i])
        continue;
      // The stripped text goes back into the box first; the reply then takes the box's text.
      txtEmailResponse[i]->setText(StripDoubleQuotes(txtEmailResponse[i]->text()));
      EmailReply &reply = gEmailReplies[static_cast<int>(i) + 1];
      reply.ReplyText = txtEmailResponse[i]->text();
      reply.Changed = true;
    }
    gbEmailRepliesChanged = true;
    dlgEMailContacts::bChanged = true;
  }
  accept();
}

void dlgEMailResponses::btnCancel_Click() {
  reject();
}

void dlgEMailResponses::done(int r) {
  // The position is saved on every close, whether by Done, Cancel or Esc.
  SaveThePositionThisForm(this, kSaveKey);
  QDialog::done(r);
}

} // namespace tlx
