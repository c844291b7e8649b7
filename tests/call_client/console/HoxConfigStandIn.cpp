// A stand-in for HoxConfig's start-up as HoxClient sees it: it reads HoxClient's UserData (as
// HoxConfig does when it finds the call window), writes its SHA-256 to $HOX_STANDIN_OUT, then
// serves HoxConfig's hooks ("hoxconfig", its window loaded) for a few seconds; a "Raise" is
// written there too.

#include "call_client/link/HooksServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTimer>

namespace {

void note(const QString &line) {
  QFile out(qEnvironmentVariable("HOX_STANDIN_OUT"));
  if (out.open(QIODevice::Append))
    out.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const auto answer = hox::HooksRequest(QStringLiteral("hoxclient"), QStringLiteral("UserData"));
  // Only a digest of the password goes into the file.
  note(answer
           ? QStringLiteral("UserData=") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(answer->toUtf8(), QCryptographicHash::Sha256).toHex())
           : QStringLiteral("UserData=(no answer)"));
  hox::HooksServer hooks(QStringLiteral("hoxconfig"));
  hooks.windowLoaded = [] { return true; };
  hooks.userData = [] { return QStringLiteral("Unauthorized"); };
  hooks.raise = [] { note(QStringLiteral("Raise")); };
  if (!hooks.listen())
    return 1;
  QTimer::singleShot(4000, &app, &QCoreApplication::quit);
  return QCoreApplication::exec();
}
