#pragma once

#include "tools/server_sim/SimFaults.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QTcpSocket;
class QTimer;

namespace sim {

class MailService;

// What the SMTP and POP sessions share: one connection, read as CR LF lines, written to the
// transcript, with the silent and forced-reply fault modes.
class MailSession : public QObject {
  Q_OBJECT
public:
  MailSession(QTcpSocket *socket, int id, const QString &service, MailService *mail,
              QObject *parent);
  ~MailSession() override;

signals:
  void finished();

protected:
  void start(const QString &greeting);
  void reply(const QString &line);
  void closeSession();
  void received(const QString &shown);
  virtual void handleLine(const QByteArray &raw) = 0;
  // A line that a fault answers instead of the session; true when it did.
  bool forcedReply(const QString &line);
  // False while the received lines are not commands (an SMTP message under way).
  virtual bool readsCommands() const { return true; }
  // The lines of the flood and the unasked-lines fault modes.
  virtual QByteArray floodStart() const = 0;
  virtual QByteArray floodLine() const = 0;
  virtual QString unaskedLine() const = 0;

  QTcpSocket *m_socket;
  int m_id;
  QString m_service;
  MailService *m_mail;
  bool m_silent = false;
  bool m_closing = false;

private:
  void onReadyRead();
  void dispatch(const QByteArray &line);
  void startFlood(const QString &line);
  void topUpFlood();
  void dripOne();
  QByteArray m_buffer;
  bool m_dripThis = false;
  QByteArray m_unasked;  // sent with the next reply
  QString m_lateUnasked; // sent before the next reply
  QByteArray m_dripQueue;
  QTimer *m_dripTimer = nullptr;
  void write(const QByteArray &bytes);
  void releaseHeld();
  std::optional<SimFaults::Fate> m_fate; // what becomes of the reply to the line being handled
  bool m_holding = false;                // replies wait behind a late answer
  QByteArray m_held;
  bool m_closeWhenReleased = false;
  bool m_flooding = false;
  qint64 m_floodQueued = 0;
};

class SmtpSession : public MailSession {
  Q_OBJECT
public:
  SmtpSession(QTcpSocket *socket, int id, MailService *mail, QObject *parent);

protected:
  void handleLine(const QByteArray &raw) override;
  bool readsCommands() const override { return !m_inData; }
  QByteArray floodStart() const override { return "250-Hello, and\r\n"; }
  QByteArray floodLine() const override { return "250-and so on\r\n"; }
  QString unaskedLine() const override { return QStringLiteral("250 OK"); }

private:
  void command(const QString &line);
  void dataLine(const QByteArray &raw);
  void finishMessage();
  void rcpt(const QString &arg);
  void registration(const QString &line);
  void reset();

  bool m_hasSender = false;
  QString m_sender;
  QStringList m_mailboxes;
  bool m_none = false;
  bool m_inData = false;
  QByteArray m_message;
  qint64 m_dataBytes = 0;
};

class PopSession : public MailSession {
  Q_OBJECT
public:
  PopSession(QTcpSocket *socket, int id, MailService *mail, QObject *parent);

protected:
  void handleLine(const QByteArray &raw) override;
  QByteArray floodStart() const override { return "+OK listing follows\r\n"; }
  QByteArray floodLine() const override { return "1 100\r\n"; }
  QString unaskedLine() const override { return QStringLiteral("+OK"); }

private:
  void messageState(const QStringList &words);
  void vpimCheck(const QStringList &words);

  QString m_user;
  bool m_loggedIn = false;
  // Markings take effect at QUIT, as a POP server applies its changes; a session that ends
  // without a QUIT carried out leaves the messages as they were.
  QList<QPair<int, QChar>> m_marks;
};

} // namespace sim
