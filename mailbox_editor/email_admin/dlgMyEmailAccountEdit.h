#pragma once

// Changes the login password of one mail account in the local cache: the password is enciphered
// with the account pass phrase (the form the server's e-mail reader deciphers) and the row is
// marked Changed for the contacts window's Done.

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tlx {

class dlgMyEmailAccountEdit : public QDialog {
  Q_OBJECT
public:
  explicit dlgMyEmailAccountEdit(QWidget *parent = nullptr);
  ~dlgMyEmailAccountEdit() override;

  int exec() override;

  // True once the password box was edited after the dialog was filled.
  bool bChanged = false;
  // The account's RecordId in the cache, which picks its row whatever the server and account
  // boxes show; empty: the row is picked by the mailbox, server and account as shown.
  QString strRecordId;

  // The stored form of a password: the cipher text under the pass phrase, "" for "". A cipher
  // text holding an apostrophe, a double quote, NUL, CR or LF is drawn again (each try salts
  // afresh); raises plat::Error when no try gives one, when the password holds a character the
  // single-byte form cannot carry, or when the cipher fails.
  static QString EncryptPassword(const QString &password);
  // The pass phrase setting, its shipped value written back when missing.
  static QString AccountPassPhrase();
  bool SaveAccountPassword();

  std::array<QLabel *, 5> lblField{};
  QLineEdit *txtMailServer;
  QLineEdit *txtMailAccount;
  QLineEdit *txtMailPassword;
  QLineEdit *txtPollInterval;
  QLineEdit *txtMailServerActive;
  QPushButton *btnDone;
  QPushButton *btnCancel;

public slots:
  void done(int r) override;

private:
  void Form_Load();
  void btnDone_Click();
  void btnCancel_Click();
};

} // namespace tlx
