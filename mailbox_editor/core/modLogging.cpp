#include "mailbox_editor/core/modLogging.h"

#include "mailbox_editor/core/modUtils.h"
#include "platform/fs/Folders.h"
#include "platform/ui/BoundedList.h"
#include "platform/ui/MsgBox.h"

#include <QDate>
#include <QDir>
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

QString MessageList(const QStringList &items, const QString &separator, const QString &heading) {
  return plat::ui::boundedList(
      items, separator, heading, [](const QString &strHeading, const QStringList &all) {
        // One write for the whole list: ten thousand items are one block of the log.
        QByteArray block =
            (QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
             GetTimeStamp() + QLatin1Char(' ') + strHeading + QStringLiteral(" (") +
             QString::number(all.size()) + QStringLiteral("):\r\n"))
                .toUtf8();
        for (const QString &item : all)
          block += (QStringLiteral("  ") + item + QStringLiteral("\r\n")).toUtf8();
        QFile file(ErrorLogPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(block) != block.size())
          return QString();
        return QDir::toNativeSeparators(ErrorLogPath());
      });
}

void WriteLog(std::int16_t /*intLevel*/, const QString &strText) {
  if (strText.startsWith(QStringLiteral("Error")) || strText.startsWith(QStringLiteral("Warn")))
    LogError(strText);
}

} // namespace tlx
