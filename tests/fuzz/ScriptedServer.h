#pragma once

// A server on the loopback address that answers every connection from the fuzz input (the
// script): the client under test reads the script as the server's replies, and then sees the
// connection end (never a silent wait).
//
// Without a dialogue the whole script goes out as one stream at once. With one, the server
// answers as a real one does: the greeting first, then one reply for each line the client
// sends; the dialogue cuts each reply from the rest of the script. Clients that refuse lines
// sent before their command need this to get past their first exchange. Blank lines right after
// a reply go out with it: they are how a script sends lines the client did not ask for.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace fuzz {

// The length of the reply to `command` (a client line without its line end; empty for the
// greeting) at the start of `rest`, which is never empty; kNoReply for a client line that gets
// no reply of its own (a line of a message's body).
using Dialogue = std::function<qsizetype(const QByteArray &command, const QByteArray &rest)>;
constexpr qsizetype kNoReply = -1;

// The end of the line that starts at `from` in `text`, past its LF (the text's end when it has
// none), and the line itself without CR LF.
inline qsizetype lineEnd(const QByteArray &text, qsizetype from) {
  const qsizetype nl = text.indexOf('\n', from);
  return nl < 0 ? text.size() : nl + 1;
}
inline QByteArray lineAt(const QByteArray &text, qsizetype from) {
  QByteArray line = text.mid(from, lineEnd(text, from) - from);
  if (line.endsWith('\n'))
    line.chop(1);
  if (line.endsWith('\r'))
    line.chop(1);
  return line;
}

class ScriptedServer {
public:
  // makeDialogue gives each connection a dialogue of its own (it may keep the exchange's state);
  // without it the script is sent whole.
  explicit ScriptedServer(std::function<Dialogue()> makeDialogue = {})
      : m_makeDialogue(std::move(makeDialogue)) {
    if (!m_server.listen(QHostAddress::LocalHost, 0))
      std::abort();
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection())
        serve(socket);
    });
  }
  int port() const { return m_server.serverPort(); }
  void setScript(const QByteArray &script) { m_script = script; }

private:
  struct Exchange {
    Dialogue dialogue;
    QByteArray rest;     // what is left of the script
    QByteArray received; // the start of a client line
  };

  void serve(QTcpSocket *socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_makeDialogue) {
      socket->write(m_script);
      socket->disconnectFromHost();
      return;
    }
    auto exchange = std::make_shared<Exchange>(Exchange{m_makeDialogue(), m_script, {}});
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, exchange] {
      exchange->received += socket->readAll();
      qsizetype nl;
      while (socket->state() == QAbstractSocket::ConnectedState &&
             (nl = exchange->received.indexOf('\n')) >= 0) {
        const QByteArray line = lineAt(exchange->received, 0);
        exchange->received.remove(0, nl + 1);
        answer(socket, *exchange, line);
      }
    });
    answer(socket, *exchange, QByteArray());
  }

  // Sends the reply to a client line; the connection ends with the script.
  static void answer(QTcpSocket *socket, Exchange &exchange, const QByteArray &command) {
    if (exchange.rest.isEmpty()) { // an empty script: no greeting, only the connection's end
      socket->disconnectFromHost();
      return;
    }
    const qsizetype length = exchange.dialogue(command, exchange.rest);
    if (length == kNoReply)
      return;
    qsizetype sent = std::clamp<qsizetype>(length, 1, exchange.rest.size());
    while (sent < exchange.rest.size() && lineAt(exchange.rest, sent).isEmpty())
      sent = lineEnd(exchange.rest, sent);
    socket->write(exchange.rest.left(sent));
    exchange.rest.remove(0, sent);
    // A reply the script leaves unfinished is ended by the connection's end, not by a wait.
    if (exchange.rest.isEmpty())
      socket->disconnectFromHost();
  }

  std::function<Dialogue()> m_makeDialogue;
  QTcpServer m_server;
  QByteArray m_script;
};

} // namespace fuzz
