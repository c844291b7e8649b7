#include "audio_media/MediaPanelControls.h"

#include "platform/media/WaveDevice.h"
#include "platform/ui/ToolBarKeys.h"
#include "slider_control/KelvoSlider.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace media_panel {

namespace {

struct KeySpec {
  const char *key;
  const char *toolTip;
  const char *image;
};

constexpr std::array<KeySpec, 11> keySpecs{{
    {"PLAY", "Play", "PLAY"},
    {"PAUSE", "Pause", "PAUSE"},
    {"STOP", "Stop", "STOP"},
    {"RECORD", "Record", "RECORD"},
    {"CLEAR", "Clear", "CLEAR"},
    {"BEGINNING", "Beginning", "START"},
    {"REWIND", "Rewind", "REWIND"},
    {"FORWARD", "Forward", "FORWARD"},
    {"END", "End", "END"},
    {"MUTE", "Mute", "UNMUTE"},
    {"VOLUME", "Volume Control", nullptr},
}};

constexpr int imageSize = 16;

QPolygonF triangle(double left, double right, bool pointsRight) {
  const double tip = pointsRight ? right : left;
  const double base = pointsRight ? left : right;
  return QPolygonF({QPointF(base, 3), QPointF(tip, 8), QPointF(base, 13)});
}

void drawSpeaker(QPainter &p) {
  p.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(4, 6), QPointF(8, 2), QPointF(8, 14),
                           QPointF(4, 10), QPointF(1, 10)}));
}

QPixmap draw(const QString &imageKey) {
  QPixmap pixmap(imageSize, imageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x20, 0x20));
  if (imageKey == QLatin1String("PLAY")) {
    p.drawPolygon(triangle(4, 13, true));
  } else if (imageKey == QLatin1String("PAUSE")) {
    p.drawRect(QRectF(4, 3, 3, 10));
    p.drawRect(QRectF(9, 3, 3, 10));
  } else if (imageKey == QLatin1String("STOP")) {
    p.drawRect(QRectF(4, 4, 8, 8));
  } else if (imageKey == QLatin1String("RECORD")) {
    p.setBrush(QColor(0xc0, 0x10, 0x10));
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  } else if (imageKey == QLatin1String("CLEAR")) {
    p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  } else if (imageKey == QLatin1String("START")) {
    p.drawRect(QRectF(3, 3, 2, 10));
    p.drawPolygon(triangle(5, 13, false));
  } else if (imageKey == QLatin1String("REWIND")) {
    p.drawPolygon(triangle(1, 8, false));
    p.drawPolygon(triangle(8, 15, false));
  } else if (imageKey == QLatin1String("FORWARD")) {
    p.drawPolygon(triangle(1, 8, true));
    p.drawPolygon(triangle(8, 15, true));
  } else if (imageKey == QLatin1String("END")) {
    p.drawPolygon(triangle(3, 11, true));
    p.drawRect(QRectF(11, 3, 2, 10));
  } else if (imageKey == QLatin1String("UNMUTE")) {
    drawSpeaker(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    p.drawArc(QRectF(6, 4, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(5, 2, 10, 12), -60 * 16, 120 * 16);
  } else if (imageKey == QLatin1String("MUTE")) {
    drawSpeaker(p);
    p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 1.5));
    p.drawLine(QPointF(10, 5), QPointF(15, 11));
    p.drawLine(QPointF(15, 5), QPointF(10, 11));
  }
  return pixmap;
}

QLabel *timeLabel(QWidget *parent, const char *name, const char *text, const char *toolTip) {
  auto *label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  if (toolTip != nullptr)
    label->setToolTip(QString::fromLatin1(toolTip));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
  label->setPalette(palette);
  return label;
}

} // namespace

QIcon image(const QString &imageKey) {
  return QIcon(draw(imageKey));
}

void setKeyImage(QAction *key, const QString &imageKey) {
  key->setIcon(image(imageKey));
  key->setProperty("Image", imageKey);
}

QAction *findKey(const QToolBar *toolbar, const QString &keyText) {
  if (toolbar == nullptr)
    return nullptr;
  const QList<QAction *> keys = toolbar->actions();
  for (QAction *key : keys) {
    if (key->objectName() == keyText)
      return key;
  }
  return nullptr;
}

void buildControls(QWidget *frame) {
  auto *device = new plat::media::WaveDevice(frame);
  device->setObjectName(QStringLiteral("MMControl1"));

  auto *position = new KelvoSlider(frame);
  position->setObjectName(QStringLiteral("KelvoSlider1"));
  position->setValue(0);

  auto *toolbar = new QToolBar(frame);
  toolbar->setObjectName(QStringLiteral("tlbMediaControl"));
  toolbar->setIconSize(QSize(imageSize, imageSize));
  toolbar->setFloatable(false);
  toolbar->setMovable(false);
  for (const KeySpec &keyDef : keySpecs) {
    QAction *key = nullptr;
    if (keyDef.image == nullptr) {
      // The volume slider stands in the toolbar in the place of its VOLUME key.
      auto *volume = new KelvoSlider(toolbar);
      volume->setObjectName(QStringLiteral("VolumeControl"));
      volume->setStyle(KelvoSlider::Ramp);
      volume->setMax(65535);
      volume->setValue(10922);
      volume->setToolTipText(QStringLiteral("Volume Control"));
      volume->setVolumeControl(true);
      key = toolbar->addWidget(volume);
    } else {
      key = toolbar->addAction(QString::fromLatin1(keyDef.toolTip));
      setKeyImage(key, QString::fromLatin1(keyDef.image));
    }
    key->setObjectName(QString::fromLatin1(keyDef.key));
    key->setToolTip(QString::fromLatin1(keyDef.toolTip));
    if (qstrcmp(keyDef.key, "MUTE") == 0)
      key->setCheckable(true);
  }
  plat::ui::reachToolBarByKeyboard(toolbar);

  auto *timeStatus = new QFrame(frame);
  timeStatus->setObjectName(QStringLiteral("pctTimeStatus"));
  timeStatus->setAutoFillBackground(true);
  QPalette black = timeStatus->palette();
  black.setColor(QPalette::Window, Qt::black);
  timeStatus->setPalette(black);
  auto *timeRow = new QHBoxLayout(timeStatus);
  timeRow->setContentsMargins(4, 1, 4, 1);
  timeRow->setSpacing(2);
  timeRow->addWidget(timeLabel(timeStatus, "lblTimePosition", "00:00", "Elapsed Time"));
  timeRow->addWidget(timeLabel(timeStatus, "lblTimeSep", "/", nullptr));
  timeRow->addWidget(timeLabel(timeStatus, "lblTimeTotal", "00:00", "Total Time"));

  auto *column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(position);
  auto *row = new QHBoxLayout;
  row->addWidget(toolbar, 1);
  row->addWidget(timeStatus);
  column->addLayout(row);
}

} // namespace media_panel
