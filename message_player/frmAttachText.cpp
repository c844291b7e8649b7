/*
 * Shows a fixed-size box for the text sent with a message to outside recipients, editing the
 * caller's string in place through a reference. The constructor shows the prefilled text; each of
 * the three buttons ends the dialog through cmdBtn_Click, which writes the result back in CRLF
 * form; Escape is swallowed, so the keyboard alone cannot dismiss it.
 */
#include "message_player/frmAttachText.h"

#include "message_player/General.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zrk {

frmAttachText::frmAttachText(QString &sTextToAttach, QWidget *parent)
    : QDialog(parent), m_text(sTextToAttach) {
  setObjectName(QStringLiteral("frmAttachText"));
  setWindowTitle(QStringLiteral("Attach Text to Message"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto *label = new QLabel(
      QStringLiteral("The text message below will be sent to all external recipients."), this);
  label->setObjectName(QStringLiteral("lblPrompt"));
  txtAttach = new QPlainTextEdit(this);
  txtAttach->setObjectName(QStringLiteral("txtAttach"));
  // Tab goes on to the buttons, as in any box; the text is typed, not laid out in columns.
  txtAttach->setTabChangesFocus(true);
  txtAttach->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtAttach->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtAttach->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const char *captions[] = {"&Send", "Send with &No Text", "&Cancel"};
  auto *buttons = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    cmdBtn[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
    cmdBtn[i]->setObjectName(QStringLiteral("cmdBtn_%1").arg(i));
    cmdBtn[i]->setAutoDefault(false);
    connect(cmdBtn[i], &QPushButton::clicked, this, [this, i] { cmdBtn_Click(i); });
    if (i > 0)
      buttons->addStretch(1);
    buttons->addWidget(cmdBtn[i]);
  }
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(txtAttach, 1);
  layout->addLayout(buttons);
  setFixedSize(425, 242);

  // A prefilled text gets a line break so the caret starts on a fresh line: "Hi" becomes "Hi\r\n",
  // shown as "Hi\n" with the caret on line two.
  if (!m_text.isEmpty())
    m_text += QStringLiteral("\r\n");
  // The text box keeps lines with LF; the caret goes below the prefilled line.
  txtAttach->setPlainText(QString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  txtAttach->moveCursor(QTextCursor::End);
  CenterForm(this);
}

void frmAttachText::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmAttachText::cmdBtn_Click(int index) {
  switch (index) {
  case 0:
    // Send turns the box's LF lines back into CRLF, the form the caller's text arrived in.
    m_text = txtAttach->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    break;
  case 1:
    m_text.clear();
    break;
  default:
    // Every button accepts the dialog, so the caller tells Cancel apart only by this marker.
    m_text = QStringLiteral("%CANCEL%");
    break;
  }
  accept();
}

} // namespace zrk
