#pragma once

#include <QDialog>

#include <array>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace zrk {

// Asks for the text that travels with a message to outside e-mail recipients. It reads and
// writes the caller's text: on entry the prefilled text, on exit the text to send, empty for
// none, or "%CANCEL%".
class frmAttachText : public QDialog {
  Q_OBJECT
public:
  frmAttachText(QString &sTextToAttach, QWidget *parent = nullptr);

  QPlainTextEdit *txtAttach;
  std::array<QPushButton *, 3> cmdBtn{};

protected:
  // Escape does nothing: the window has no cancel button, and closing it sends the message.
  void keyPressEvent(QKeyEvent *event) override;

private:
  void cmdBtn_Click(int index);
  QString &m_text;
};

} // namespace zrk
