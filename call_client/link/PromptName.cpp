#include "call_client/link/PromptName.h"

#include "call_client/link/modMisc.h"
#include "platform/net/AnsiText.h"

namespace hox {

bool IsValidPromptName(const QString &name) {
  if (name.isEmpty() || name.contains(QLatin1String("..")) || name.endsWith(QLatin1Char('.')))
    return false;
  // A listing drops the blanks before a name, so a name that begins with one would never be
  // found again; a trailing one the server may drop as well.
  if (name.front().isSpace() || name.back().isSpace())
    return false;
  for (const QChar c : name) {
    if (plat::net::ansiByte(c) < 0 || c.category() == QChar::Other_Control ||
        c == MessageSeparator || QStringLiteral("\\/:*?\"<>|").contains(c))
      return false;
  }
  return true;
}

bool IsValidPromptFile(const QString &fileName, const QString &extension) {
  return fileName.size() > extension.size() && fileName.endsWith(extension) &&
         IsValidPromptName(fileName.left(fileName.size() - extension.size()));
}

QString SendablePrompt(const QString &stored) {
  if (stored == QLatin1String("None") || stored.trimmed().isEmpty() ||
      IsValidPromptFile(stored, QStringLiteral(".wav")))
    return stored;
  return QStringLiteral("None");
}

} // namespace hox
