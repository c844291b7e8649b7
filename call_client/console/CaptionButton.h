#pragma once

// A push button whose caption wraps at word boundaries inside the button and, when the wrapped
// lines are still too tall, is drawn in a smaller font, so that a long caption on the call
// window's small buttons stays readable. text() stays the caption as given.

#include <QPushButton>

namespace hox {

class CaptionButton : public QPushButton {
  Q_OBJECT
public:
  explicit CaptionButton(const QString &text, QWidget *parent = nullptr);

  // The font the caption is drawn in at the button's present size.
  QFont CaptionFont() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QRect captionRect() const;
};

} // namespace hox
