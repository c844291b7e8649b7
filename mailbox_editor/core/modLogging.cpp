#include "mailbox_editor/core/modLogging.h"

#include "mailbox_editor/core/modUtils.h"
#include "platform/fs/Folders.h"
#include "platform/ui/MsgBox.h"

#include <QDate>
#include <QFile>

namespace tlx {

QString ErrorLogPath() {
  return plat::fs::tlxProgramFolder() + QStringLiteral("/ERROR.LOG");
}

void LogError(const QString &strText) {
  QFile file(ErrorLogPath());
  const QByteArray line =
      (QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
       GetTimeStamp() + QLatin1Char(' ') + strText + QStringLiteral("\r\n"))
          .toUtf8();
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                       file.write(line) == line.size() && file.flush();
  if (!written)
    plat::ui::msgBox(plat::ui::NoWindow{},
                     QStringLiteral("Unable to log error [") + strText + QLatin1Char(']'),
                     plat::ui::Critical | plat::ui::OKOnly, QStringLiteral("Log Problem"));
}

void WriteLog(std::int16_t /*intLevel*/, const QString &strText) {
  if (strText.startsWith(QStringLiteral("Error")) || strText.startsWith(QStringLiteral("Warn")))
    LogError(strText);
}

} // namespace tlx
