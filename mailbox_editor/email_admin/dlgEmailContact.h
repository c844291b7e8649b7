#pragma once

// Adds or changes one personal e-mail contact of the logged-in mailbox in the local cache
// (tmpEmailDirectory), marks it New or Changed and tells the contacts window; nothing goes to the
// server before the contacts window's Done.

#include <QDialog>
#include <QList>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tlx {

class dlgEmailContact : public QDialog {
  Q_OBJECT
public:
  explicit dlgEmailContact(QWidget *parent = nullptr);
  ~dlgEmailContact() override;

  // Set by the caller before the window loads; they outlive each showing.
  bool bNewRecord = false;
  QString strMailbox;
  QString strLastname;
  QString strFirstname;
  QString strPriorityNum;
  QString strEmailAddress;
  QString strPhoneNumber;
  QString strUniqueID;

  bool AddEmailRecord();
  bool EditEmailRecord();

  // Fills the boxes from the properties the first time after each closing, as touching a window
  // that is not loaded loads it; exec() loads it too.
  void Load();
  int exec() override;

  std::array<QLabel *, 5> lblField{};
  QLineEdit *txtFirstname;
  QLineEdit *txtLastname;
  QLineEdit *txtPriorityNum;
  QLineEdit *txtEmailAddress;
  QLineEdit *txtPhoneNumber;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;

public slots:
  void done(int r) override;

private:
  void Form_Load();
  void btnDone_Click();
  void btnCancel_Click();

  bool m_bLoaded = false;
  // The boxes the user changed, known before Done puts what goes in them.
  QList<QLineEdit *> m_colEdited;
};

} // namespace tlx
