/*
 * Paints the HOX pictures at run time instead of loading image files. picture() draws one named
 * icon into a transparent square, scaling every shape by its size. HoxIcon gathers the 16, 32 and
 * 48 pixel paintings of a name into one QIcon and keeps it per name for the life of the process.
 * The handset of drawHandset is shared by five icons and their colours and overlays tell them
 * apart, while HoxLogo and SwitchboardPicture paint fixed sizes without the cache.
 */
#include "call_client/link/HoxIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace hox {

namespace {

// Places every point as a fraction of r, so the handset fits any square. It is a closed outline
// arching from 15% to 85% of the width with a notch between its ends, plus a base rectangle under
// it from 30% to 70%. It only fills, so the painter's pen never touches it.
void drawHandset(QPainter &p, const QRectF &r, const QColor &colour) {
  QPainterPath path;
  const double w = r.width(), h = r.height();
  path.moveTo(r.left() + 0.15 * w, r.top() + 0.55 * h);
  path.cubicTo(r.left() + 0.15 * w, r.top() + 0.2 * h, r.left() + 0.85 * w, r.top() + 0.2 * h,
               r.left() + 0.85 * w, r.top() + 0.55 * h);
  path.lineTo(r.left() + 0.7 * w, r.top() + 0.6 * h);
  path.lineTo(r.left() + 0.65 * w, r.top() + 0.45 * h);
  path.cubicTo(r.left() + 0.55 * w, r.top() + 0.4 * h, r.left() + 0.45 * w, r.top() + 0.4 * h,
               r.left() + 0.35 * w, r.top() + 0.45 * h);
  path.lineTo(r.left() + 0.3 * w, r.top() + 0.6 * h);
  path.closeSubpath();
  p.fillPath(path, colour);
  p.fillRect(QRectF(r.left() + 0.3 * w, r.top() + 0.62 * h, 0.4 * w, 0.25 * h), colour);
}

QPixmap picture(const QString &name, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, size, size);
  // Any name not matched below, an empty one included, falls through to a dark square inset one
  // pixel, so a misspelt name still shows a picture.
  if (name == QLatin1String("PHONE") || name == QLatin1String("APPICON")) {
    drawHandset(p, r, QColor(0, 96, 160));
  } else if (name == QLatin1String("DND-PHONE")) {
    drawHandset(p, r, QColor(90, 90, 90));
    // The red pen is a tenth of the size wide (1.6 pixels at 16). The ring is inset 10% on each
    // side, and the bar runs from lower left to upper right across the grey handset.
    p.setPen(QPen(QColor(200, 0, 0), size / 10.0));
    p.drawEllipse(r.adjusted(size * 0.1, size * 0.1, -size * 0.1, -size * 0.1));
    p.drawLine(QPointF(size * 0.2, size * 0.8), QPointF(size * 0.8, size * 0.2));
  } else if (name == QLatin1String("HOLD")) {
    drawHandset(p, r, QColor(200, 140, 0));
  } else if (name == QLatin1String("CALL")) {
    drawHandset(p, r, QColor(0, 150, 60));
  } else if (name == QLatin1String("KEYBOARD")) {
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(r.adjusted(1, size * 0.25, -1, -size * 0.25), 3, 3);
    p.setBrush(Qt::white);
    // Two rows of five keys, each 10% of the size wide and 17% apart: the fifth key starts at 0.78
    // and ends at 0.88 of the width, inside the body.
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 5; ++col)
        p.drawRect(
            QRectF(size * (0.1 + col * 0.17), size * (0.33 + row * 0.17), size * 0.1, size * 0.1));
  } else if (name == QLatin1String("CONSOLE")) {
    // A small terminal: dark screen with a prompt, on a stand.
    p.setPen(QPen(QColor(90, 90, 90), qMax(1.0, size / 16.0)));
    p.setBrush(QColor(64, 0, 0));
    p.drawRoundedRect(QRectF(size * 0.06, size * 0.08, size * 0.88, size * 0.66), 2, 2);
    p.setPen(QPen(Qt::white, qMax(1.0, size / 14.0)));
    p.drawLine(QPointF(size * 0.2, size * 0.25), QPointF(size * 0.36, size * 0.4));
    p.drawLine(QPointF(size * 0.36, size * 0.4), QPointF(size * 0.2, size * 0.55));
    p.drawLine(QPointF(size * 0.42, size * 0.56), QPointF(size * 0.66, size * 0.56));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(size * 0.42, size * 0.74, size * 0.16, size * 0.1));
    p.drawRect(QRectF(size * 0.25, size * 0.84, size * 0.5, size * 0.08));
  } else if (name == QLatin1String("CONFIG")) {
    // HoxConfig: the handset with a cog wheel before it.
    drawHandset(p, r.adjusted(0, -size * 0.1, 0, -size * 0.1), QColor(0, 96, 160));
    // The handset above is drawn a tenth of the size higher, so the cog can sit at its lower
    // right.
    const QPointF centre(size * 0.68, size * 0.7);
    const double outer = size * 0.27, inner = size * 0.2;
    QPainterPath cog;
    // Places sixteen corners every 22.5 degrees, the radius switching every two corners (i = 0, 1
    // outer, 2, 3 inner, and so on), which makes four flat-topped teeth.
    for (int i = 0; i < 16; ++i) {
      const double radius = (i / 2) % 2 == 0 ? outer : inner;
      const double angle = i * 3.14159265358979 / 8;
      const QPointF point(centre.x() + radius * std::cos(angle),
                          centre.y() + radius * std::sin(angle));
      i == 0 ? cog.moveTo(point) : cog.lineTo(point);
    }
    cog.closeSubpath();
    // Under OddEvenFill this centre circle is left unfilled, a hole through the wheel.
    cog.addEllipse(centre, size * 0.08, size * 0.08);
    cog.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(QColor(40, 40, 40), qMax(1.0, size / 24.0)));
    p.setBrush(QColor(150, 150, 150));
    p.drawPath(cog);
  } else {
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(r.adjusted(1, 1, -1, -1));
  }
  return pixmap;
}

} // namespace

QIcon HoxIcon(const QString &name) {
  // Drawn once per name: every call node shows one of them. Kept to the end of the process (the
  // pictures must not outlive the application object's clean-up in a static destructor).
  static auto *drawn = new QHash<QString, QIcon>;
  const auto it = drawn->constFind(name);
  if (it != drawn->cend())
    return *it;
  QIcon icon;
  // Each size is painted on its own, so the small icons are drawn at their size rather than shrunk
  // from the 48 pixel one.
  for (int size : {16, 32, 48})
    icon.addPixmap(picture(name, size));
  drawn->insert(name, icon);
  return icon;
}

QPixmap HoxLogo() {
  QPixmap pixmap(160, 96);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 96, 160));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, 160, 96), 12, 12);
  p.setPen(Qt::white);
  p.setFont(QFont(QStringLiteral("Arial"), 36, QFont::Bold));
  p.drawText(QRectF(0, 0, 160, 96), Qt::AlignCenter, QStringLiteral("HOX"));
  return pixmap;
}

QPixmap SwitchboardPicture(bool connected) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::black);
  p.setBrush(connected ? QColor(0, 170, 0) : QColor(200, 0, 0));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  return pixmap;
}

} // namespace hox
