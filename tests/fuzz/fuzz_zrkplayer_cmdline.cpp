// ZRKPlayer's command line, and the texts of a message's information that the player reads:
// its subject's tag, address lists, parenthesised lists, numbers and date stamp.
#include "FuzzSupport.h"

#include "message_player/General.h"
#include "message_player/frmMain.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString existing = [] {
    const QString path = fuzz::scratchPath(QStringLiteral("Message.ZRK"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
  }();
  const QString text = fuzz::text(data, size);
  QString path;
  (void)zrk::frmMain::ReadCommandLine(text, &path);
  // The same line naming an existing message, with and without quotes and switches.
  for (const QString &line : {existing + text, QLatin1Char('"') + existing + QLatin1Char('"'),
                              text + QLatin1Char(' ') + existing}) {
    QString p;
    (void)zrk::frmMain::ReadCommandLine(line, &p);
  }
  (void)zrk::frmMain::HasMessageTag(text);
  (void)zrk::SafeCLng(text);
  (void)zrk::SplitAddressList(text);
  (void)zrk::GetParenthesisedList(text);
  QDateTime stamp;
  (void)zrk::ParseDateStamp(text, stamp);
  return 0;
}
