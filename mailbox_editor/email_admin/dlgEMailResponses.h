#pragma once

// The nine canned e-mail replies of the logged-in mailbox: edits the working copy of the reply
// table and marks each reply the user changed; the contacts window's Done sends them.

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tlx {

class dlgEMailResponses : public QDialog {
  Q_OBJECT
public:
  explicit dlgEMailResponses(QWidget *parent = nullptr);
  ~dlgEMailResponses() override;

  int exec() override;

  static constexpr int kReplyMaxLength = 255;

  std::array<QLabel *, 9> lblEmailResponse{};
  std::array<QLineEdit *, 9> txtEmailResponse{};
  QPushButton *btnDone;
  QPushButton *btnCancel;

public slots:
  void done(int r) override;

private:
  void Form_Load();
  void txtEmailResponse_Change(int Index);
  void btnDone_Click();
  void btnCancel_Click();

  bool m_bChanged = false;
  std::array<bool, 9> m_bBoxChanged{};
};

} // namespace tlx
