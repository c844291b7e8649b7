/*
 * Draws a push button's caption itself. The style draws the bare button with its text removed,
 * then the caption is drawn word-wrapped into the button's contents area. The font shrinks in
 * half-point steps until the wrapped text fits. CaptionFont and paintEvent both use captionRect
 * and the same wrap flags, so the size that is measured is the size that is drawn.
 */
#include "call_client/console/CaptionButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace hox {

namespace {

constexpr int kFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

// boundingRect with these flags measures the text after word wrapping, so a caption that wraps to
// three lines is measured at three lines high.
bool fits(const QFont &font, const QRect &area, const QString &text) {
  const QFontMetrics metrics(font);
  const QRect needed = metrics.boundingRect(area, kFlags, text);
  return needed.height() <= area.height() && needed.width() <= area.width();
}

} // namespace

CaptionButton::CaptionButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

// This is the style's contents rectangle, narrowed by one pixel on the left and one on the right.
QRect CaptionButton::captionRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()
      ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
      .adjusted(1, 0, -1, 0);
}

QFont CaptionButton::CaptionFont() const {
  QFont font = this->font();
  const QRect area = captionRect();
  const QString caption = text();
  if (caption.isEmpty() || area.isEmpty())
    return font;
  // Down to 6 points; below that nothing is readable anyway.
  qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
  // For example, a 9-point caption that does not fit tries 8.5, then 8, and so on. It stops at 6
  // points even if the text still overflows.
  while (size > 6 && !fits(font, area, caption)) {
    size -= 0.5;
    font.setPointSizeF(size);
  }
  return font;
}

void CaptionButton::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The text is cleared so the style draws only the frame and background, and the caption is not
  // drawn twice.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  if (text().isEmpty())
    return;
  painter.setFont(CaptionFont());
  style()->drawItemText(&painter, captionRect(), kFlags, palette(), isEnabled(), text(),
                        QPalette::ButtonText);
}

} // namespace hox
