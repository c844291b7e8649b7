#pragma once

// The hooks of the HOX programs over a per-user local socket (user-only access) in the user's
// runtime folder, "<program>.hooks": one request line, one answer line.
//   "UserData"     -> the logged-in password, or "Unauthorized" (and always "Unauthorized" to a
//                     peer of another user: the peer's user id comes from the socket)
//   "WindowLoaded" -> "1" when the program's titled window is loaded, else "0"
//   "Raise"        -> "1"; the owner brings its titled window forward
// HoxClient serves "hoxclient" (window "Hoxline"), HoxConfig "hoxconfig" (window "HOX
// Configuration Utility").

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace hox {

class HooksServer : public QObject {
  Q_OBJECT
public:
  explicit HooksServer(const QString &programName, QObject *parent = nullptr);
  ~HooksServer() override;

  // Starts serving; false when the socket cannot be made. Once started, the server listens again
  // whenever it stopped (a failed accept, say when the descriptors ran out, closes the socket and
  // takes its file), as soon as it can.
  bool listen();
  QString socketPath() const;

  // A connection that has not sent its whole request within this time is closed, so that idle
  // connections cannot hold the descriptors.
  static constexpr int kIdleMs = 5000;
  void setIdleTimeout(int ms) { m_idleMs = ms; }

  std::function<QString()> userData;
  std::function<bool()> windowLoaded;
  std::function<void()> raise;

  // The user id whose peers are answered (this process's by default; tests set another).
  void setOwnerUserId(uid_t uid) { m_owner = uid; }
  uid_t ownerUserId() const { return m_owner; }

  static QString SocketPathOf(const QString &programName);

private:
  void onNewConnection();
  void onReadyRead(QLocalSocket *socket);

  void keepListening();

  QString m_program;
  QLocalServer *m_server = nullptr;
  QTimer *m_watch = nullptr;
  int m_idleMs = kIdleMs;
  uid_t m_owner;
};

// Asks a running program's hooks; the event loop runs while it waits, so this program keeps
// answering its own hooks meanwhile. std::nullopt when nobody answers within timeoutMs.
std::optional<QString> HooksRequest(const QString &programName, const QString &request,
                                    int timeoutMs = 5000);

// "A window titled ... exists": the program answers that its titled window is loaded.
bool ProgramWindowLoaded(const QString &programName);

} // namespace hox
