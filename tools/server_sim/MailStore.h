#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

// The voice server's mail side as the simulator keeps it, below the data folder:
//   mail/ids.txt            "V<id>\t<message file below files/>", one line per message
//   mail/outbox.txt         e-mail recipients of submitted messages, never relayed
//   mail/registrations.txt  "XSET REG" registrations
//   mail/last-message.eml   the last message the SMTP service took, as it arrived, kept only
//                           while mail/keep-last-message exists
//   mail/Demo.ZRK           a voice message as the server mails it out, tagged with a known id
// Message files live where the data service shows them: messages/<last digit>/<second-last
// digit>/ of the mailbox, named by a letter, the state letter (U, N, S, D), the mailbox number,
// a full stop and a three-digit number. Single-threaded: it lives on the server thread.
class MailStore {
public:
  struct Config {
    QString filesRoot;
    QString mailDir;
    QString databasePath;
  };

  // The mail folder below a data folder, and what tests read of it.
  static QString mailDir(const QString &dataDir);
  static QString demoMessagePath(const QString &dataDir);
  static QStringList outboxLines(const QString &dataDir);
  static QStringList registrationLines(const QString &dataDir);
  static QString lastMessagePath(const QString &dataDir);
  // Makes the service keep the last message it takes (off unless asked).
  static bool keepLastMessage(const QString &dataDir);
  // The message file (below files/) of an id, read from the id table.
  static QString messageFileOf(const QString &dataDir, int id);

  // Reads the id table; on a data folder without one, numbers the message files already there
  // and writes the demo message.
  bool open(const Config &config, QString *error);

  // The display text of a mailbox of the server database ("JOHN SMITH (101)"); std::nullopt
  // when there is no such mailbox.
  std::optional<QString> mailboxDisplay(const QString &mailbox) const;

  struct Info {
    QString to;
    QString from;
    QString subject;
    int flags = 0;
  };
  // Stores a wave file as a new message (state N) of the mailbox, with its information; the
  // subject gets the part " [V<id>]". The new id, or std::nullopt with the reason.
  std::optional<int> deliver(const QString &mailbox, const QByteArray &wave, const Info &info,
                             QString *error);

  // Sets the state letter of a message's file; false with the reason when the id is unknown or
  // its file is gone.
  bool setState(int id, QChar state, QString *error);
  // Whether setState would find the message, without changing it.
  bool hasMessage(int id, QString *error) const;

  void recordOutbox(const QString &addresses, const QString &from, const QString &subject);
  void recordRegistration(const QString &mailbox, const QString &value, bool accepted);
  // Keeps the message as it arrived (dot-stuffing undone), replacing the one kept before.
  void recordLastMessage(const QByteArray &message);

  // The networked (VPIM) address of a number, or std::nullopt.
  static std::optional<QString> vpimAddress(const QString &number);

private:
  bool load(QString *error);
  bool save(QString *error) const;
  bool numberExisting(QString *error);
  bool writeDemo(QString *error);
  void append(const QString &file, const QString &line) const;

  Config m_config;
  QHash<int, QString> m_files; // id -> message file below files/
  int m_nextId = 1;
};

// A short 8000 Hz 16-bit mono wave tone, for the demo message.
QByteArray waveTone(double seconds, double frequency);

} // namespace sim
