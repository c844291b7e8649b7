/*
 * Text helpers: taking a line edit's text for a Done, preparing text to sit inside an
 * apostrophe-quoted SQL literal, and finding a last occurrence by searching reversed text.
 */
#include "mailbox_editor/core/modStrings.h"

#include "platform/ui/StoredValues.h"

#include <QLineEdit>

#include <algorithm>

namespace tlx {

QString TakeTypedText(QLineEdit *box, bool bUpper) {
  if (plat::ui::isAsStored(box))
    return box->text();
  QString text = box->text();
  text.remove(QLatin1Char('"'));
  if (bUpper)
    text = text.toUpper();
  // setText runs only when removing quotes or uppercasing changed something, so unchanged typed
  // text leaves the box alone.
  if (text != box->text())
    box->setText(text);
  return text;
}

QString FixQuotesAndNulls(QString &strText) {
  if (strText.contains(QLatin1Char('\'')))
    strText.replace(QLatin1Char('\''), QStringLiteral("''"));
  strText.remove(QChar(u'\0'));
  return strText;
}

std::int16_t InStrFromEnd(const QString &strText, const QString &strSearch,
                          std::int16_t intMaxLength, bool bCaseSensitive) {
  const QString text = intMaxLength > 0 ? strText.left(intMaxLength) : strText;
  const QString reversed = ReverseString(text);
  const qsizetype found = reversed.indexOf(
      ReverseString(strSearch), 0, bCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  // Example: "abcabc" and "bc" reverse to "cbacba" and "cb", found is 0, so the result is 6 - 1 +
  // 1 = 6, the final c.
  if (found < 0)
    return 0;
  // found + 1 is the 1-based position in the reversed text.
  return static_cast<std::int16_t>(text.size() - (found + 1) + 1);
}

QString ReverseString(const QString &strText) {
  QString reversed = strText;
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

} // namespace tlx
