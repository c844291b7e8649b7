#include "slider_control/KelvoSlider.h"

#include "platform/audio/mixer/Mixer.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Rounding.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kThumbWidth = 9;
constexpr int kPollMs = 50;
const QString kSource = QStringLiteral("KelvoControls.KelvoSlider");

// Pixel positions and slider values go to the nearest integer, halves to the even neighbour.
// Every caller passes a value inside the int range.
int roundEven(double value) {
  return static_cast<int>(plat::roundHalfEven(value));
}

[[noreturn]] void raiseSetNotPermitted() {
  throw plat::Error(387, QStringLiteral("Set not permitted"), kSource);
}

[[noreturn]] void raiseInvalidValue() {
  throw plat::Error(380, QStringLiteral("Invalid property value"), kSource);
}

bool isValidStyle(int style) {
  return style == KelvoSlider::Bar || style == KelvoSlider::Ramp;
}

bool isValidBorder(int style) {
  return style == 0 || style == 1;
}

// Reading a stored form: a value that is missing or cannot be understood takes the default.
int bagInt(const QVariantMap &bag, const QString &name, int fallback) {
  const auto it = bag.constFind(name);
  if (it == bag.constEnd())
    return fallback;
  bool ok = false;
  const int value = it->toInt(&ok);
  return ok ? value : fallback;
}

bool bagBool(const QVariantMap &bag, const QString &name, bool fallback) {
  const auto it = bag.constFind(name);
  if (it == bag.constEnd())
    return fallback;
  if (it->typeId() == QMetaType::Bool)
    return it->toBool();
  bool ok = false;
  const int number = it->toInt(&ok);
  if (ok)
    return number != 0;
  const QString text = it->toString().trimmed().toLower();
  if (text == QLatin1String("true"))
    return true;
  if (text == QLatin1String("false"))
    return false;
  return fallback;
}

QString bagText(const QVariantMap &bag, const QString &name, const QString &fallback) {
  const auto it = bag.constFind(name);
  if (it == bag.constEnd() || !it->canConvert<QString>())
    return fallback;
  return it->toString();
}

QColor bagColor(const QVariantMap &bag, const QString &name) {
  const auto it = bag.constFind(name);
  if (it == bag.constEnd())
    return {};
  if (it->typeId() == QMetaType::QColor)
    return it->value<QColor>();
  if (it->typeId() == QMetaType::QString)
    return QColor::fromString(it->toString());
  return {};
}

} // namespace

KelvoSlider::KelvoSlider(QWidget *parent) : QWidget(parent) {
  m_bar = new QWidget(this);
  m_bar->setObjectName(QStringLiteral("pctBar"));
  m_bar->setGeometry(8, 8, 81, 4);
  m_bar->installEventFilter(this);

  m_button = new QWidget(this);
  m_button->setObjectName(QStringLiteral("pctButton"));
  m_button->setGeometry(0, 0, kThumbWidth, 20);
  m_button->installEventFilter(this);

  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("Timer1"));
  m_timer->setInterval(kPollMs);
  connect(m_timer, &QTimer::timeout, this, &KelvoSlider::poll);

  resize(97, 16);
}

KelvoSlider::~KelvoSlider() {
  unbind();
}

QSize KelvoSlider::sizeHint() const {
  return {97, 16};
}

// --- properties -----------------------------------------------------------------------------

QColor KelvoSlider::BackColor() const {
  if (m_backColor.isValid())
    return m_backColor;
  return palette().color(QPalette::Active, QPalette::Button);
}

void KelvoSlider::setBackColor(const QColor &color) {
  m_backColor = color;
  update();
  m_bar->update();
  emit PropertyChanged(QStringLiteral("BackColor"));
}

bool KelvoSlider::Enabled() const {
  return m_userMode ? !testAttribute(Qt::WA_ForceDisabled) : m_designEnabled;
}

void KelvoSlider::writeEnabled(bool enabled) {
  // A disabled widget could no longer be picked in the designer's form.
  if (m_userMode)
    setEnabled(enabled);
  else
    m_designEnabled = enabled;
  emit PropertyChanged(QStringLiteral("Enabled"));
}

int KelvoSlider::BorderStyle() const {
  return m_borderStyle;
}

void KelvoSlider::setBorderStyle(int style) {
  if (!isValidBorder(style))
    raiseInvalidValue();
  m_borderStyle = style;
  setContentsMargins(style, style, style, style);
  layoutControls();
  update();
  emit PropertyChanged(QStringLiteral("BorderStyle"));
}

void KelvoSlider::writeBorderStyle(int style) {
  if (isValidBorder(style))
    setBorderStyle(style);
}

QString KelvoSlider::ToolTipText() const {
  return m_toolTipText;
}

void KelvoSlider::setToolTipText(const QString &text) {
  m_toolTipText = text;
  m_bar->setToolTip(text);
  m_button->setToolTip(text);
  emit PropertyChanged(QStringLiteral("ToolTipText"));
}

int KelvoSlider::Min() const {
  return m_min;
}

void KelvoSlider::setMin(int value) {
  // In volume mode the mixer owns the range.
  if (m_volumeControl)
    raiseSetNotPermitted();
  m_min = value;
  emit PropertyChanged(QStringLiteral("Min"));
}

void KelvoSlider::writeMin(int value) {
  if (!m_volumeControl)
    setMin(value);
}

int KelvoSlider::Max() const {
  return m_max;
}

void KelvoSlider::setMax(int value) {
  if (m_volumeControl)
    raiseSetNotPermitted();
  m_max = value;
  emit PropertyChanged(QStringLiteral("Max"));
}

void KelvoSlider::writeMax(int value) {
  if (!m_volumeControl)
    setMax(value);
}

int KelvoSlider::Value() const {
  return m_value;
}

void KelvoSlider::setValue(int value) {
  // Min first, then Max: with Min above Max the result is Max.
  if (value < m_min)
    value = m_min;
  if (value > m_max)
    value = m_max;
  m_value = value;
  placeThumb();
  emit PropertyChanged(QStringLiteral("Value"));
}

KelvoSlider::STYLE_MODE KelvoSlider::Style() const {
  return m_style;
}

void KelvoSlider::setStyle(STYLE_MODE style) {
  if (!isValidStyle(style))
    raiseInvalidValue();
  emit PropertyChanged(QStringLiteral("Style"));
  m_style = style;
  layoutControls();
  m_bar->update();
}

void KelvoSlider::writeStyle(STYLE_MODE style) {
  if (isValidStyle(style))
    setStyle(style);
}

bool KelvoSlider::VolumeControl() const {
  return m_volumeControl;
}

void KelvoSlider::setVolumeControl(bool on) {
  if (on) {
    if (m_userMode)
      bind();
    else
      m_volumeControl = true;
  } else if (m_volumeControl) {
    m_volumeControl = false;
    unbind();
  }
  emit PropertyChanged(QStringLiteral("VolumeControl"));
}

bool KelvoSlider::Muted() const {
  return ReadMute();
}

void KelvoSlider::setMuted(bool muted) {
  if (!m_userMode)
    raiseSetNotPermitted();
  // The poll compares with this, so the host's own change brings no MuteChanged.
  m_muted = muted;
  if (m_mixer && m_mixerHasMute)
    m_mixer->setMuted(muted);
  emit PropertyChanged(QStringLiteral("Muted"));
}

void KelvoSlider::writeMuted(bool muted) {
  if (m_userMode)
    setMuted(muted);
}

bool KelvoSlider::AmbientUserMode() const {
  return m_userMode;
}

void KelvoSlider::setAmbientUserMode(bool userMode) {
  m_userMode = userMode;
}

// --- stored form ----------------------------------------------------------------------------

QVariantMap KelvoSlider::WriteProperties() const {
  QVariantMap bag;
  if (m_backColor.isValid() && m_backColor != palette().color(QPalette::Active, QPalette::Button))
    bag.insert(QStringLiteral("BackColor"), m_backColor);
  if (!Enabled())
    bag.insert(QStringLiteral("Enabled"), false);
  if (m_borderStyle != 0)
    bag.insert(QStringLiteral("BorderStyle"), m_borderStyle);
  if (!m_toolTipText.isEmpty())
    bag.insert(QStringLiteral("ToolTipText"), m_toolTipText);
  if (m_min != 0)
    bag.insert(QStringLiteral("Min"), m_min);
  if (m_max != 100)
    bag.insert(QStringLiteral("Max"), m_max);
  bag.insert(QStringLiteral("Value"), m_value);
  if (m_style != Bar)
    bag.insert(QStringLiteral("Style"), static_cast<int>(m_style));
  if (m_volumeControl)
    bag.insert(QStringLiteral("VolumeControl"), true);
  return bag;
}

void KelvoSlider::ReadProperties(const QVariantMap &bag) {
  setBackColor(bagColor(bag, QStringLiteral("BackColor")));
  writeEnabled(bagBool(bag, QStringLiteral("Enabled"), true));
  const int border = bagInt(bag, QStringLiteral("BorderStyle"), 0);
  setBorderStyle(isValidBorder(border) ? border : 0);
  setToolTipText(bagText(bag, QStringLiteral("ToolTipText"), QString()));
  // Stored as they are: a stored volume slider's range is replaced when it binds.
  m_min = bagInt(bag, QStringLiteral("Min"), 0);
  m_max = bagInt(bag, QStringLiteral("Max"), 100);
  const int style = bagInt(bag, QStringLiteral("Style"), Bar);
  setStyle(isValidStyle(style) ? static_cast<STYLE_MODE>(style) : Bar);
  setValue(bagInt(bag, QStringLiteral("Value"), 0));
  setVolumeControl(bagBool(bag, QStringLiteral("VolumeControl"), false));
}

// --- layout ---------------------------------------------------------------------------------

int KelvoSlider::innerWidth() const {
  return contentsRect().width();
}

int KelvoSlider::travel() const {
  return std::max(0, innerWidth() - kThumbWidth);
}

void KelvoSlider::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutControls();
}

void KelvoSlider::layoutControls() {
  const QRect inner = contentsRect();
  const int innerHeight = inner.height();
  m_button->resize(kThumbWidth, std::max(0, innerHeight));

  const int trackHeight = std::max(0, m_style == Bar ? 4 : innerHeight - 6);
  const int trackTop = roundEven((innerHeight - trackHeight) / 2.0);
  const int trackLeft = roundEven(kThumbWidth / 2.0) - 1;
  const int trackWidth = std::max(0, inner.width() - 2 * trackLeft);
  m_bar->setGeometry(inner.x() + trackLeft, inner.y() + trackTop, trackWidth, trackHeight);

  setValue(m_value);
}

void KelvoSlider::placeThumb() {
  double left = 0.0;
  if (m_max != m_min) {
    left = static_cast<double>(travel()) * (static_cast<double>(m_value) - m_min) /
           (static_cast<double>(m_max) - m_min);
  }
  moveThumb(left);
}

void KelvoSlider::moveThumb(double left) {
  const QRect inner = contentsRect();
  m_button->move(inner.x() + roundEven(left), inner.y());
}

int KelvoSlider::ValueFromPosition(double left) const {
  // A control no wider than its thumb has no travel: it stands at Min.
  if (travel() == 0)
    return m_min;
  return roundEven(m_min + (static_cast<double>(m_max) - m_min) * left / travel());
}

// --- mouse ----------------------------------------------------------------------------------

bool KelvoSlider::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_bar) {
    if (event->type() == QEvent::Paint) {
      paintTrack();
      return true;
    }
    return false;
  }
  if (watched != m_button)
    return QWidget::eventFilter(watched, event);

  switch (event->type()) {
  case QEvent::Paint:
    paintThumb();
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: // the second press of a quick double grab
    thumbPressed(static_cast<QMouseEvent *>(event));
    return true;
  case QEvent::MouseMove:
    thumbMoved(static_cast<QMouseEvent *>(event));
    return true;
  case QEvent::MouseButtonRelease:
    thumbReleased(static_cast<QMouseEvent *>(event));
    return true;
  default:
    return false;
  }
}

void KelvoSlider::thumbPressed(QMouseEvent *event) {
  if (!isEnabled())
    return;
  // The poll must not fight the user's drag.
  if (m_mixer)
    m_timer->stop();
  if (event->button() == Qt::LeftButton)
    m_downX = event->position().x();
}

void KelvoSlider::thumbMoved(QMouseEvent *event) {
  if (!isEnabled() || !(event->buttons() & Qt::LeftButton))
    return;
  const double thumbLeft = m_button->x() - contentsRect().x();
  double left = thumbLeft + (event->position().x() - m_downX);
  if (left < 0)
    left = 0;
  else if (left > travel())
    left = travel();
  moveThumb(left);
  // Stored directly: the position already keeps it in range.
  m_value = ValueFromPosition(left);
  if (m_mixer && !m_timer->isActive())
    m_mixer->setVolume(m_value);
  emit Scroll(m_value);
}

void KelvoSlider::thumbReleased(QMouseEvent *event) {
  if (!m_mixer)
    return;
  if (isEnabled())
    m_mixer->setVolume(m_value);
  // With another button still down the drag goes on; else the poll resumes, even when the
  // slider was disabled during the drag.
  if (event->buttons() == Qt::NoButton)
    m_timer->start();
}

// --- painting -------------------------------------------------------------------------------

void KelvoSlider::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), BackColor());
  if (m_borderStyle == 1) {
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void KelvoSlider::paintTrack() {
  QPainter painter(m_bar);
  // Disabling the control only stops mouse input; it keeps its look.
  QPalette colors = palette();
  colors.setCurrentColorGroup(QPalette::Active);
  const int w = m_bar->width();
  const int h = m_bar->height();
  if (m_style == Ramp) {
    // A wedge, low at the left and full height at the right.
    painter.fillRect(m_bar->rect(), BackColor());
    painter.setPen(colors.color(QPalette::Light));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, w - 1, 0);
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawLine(0, h - 1, w - 1, 0);
  } else {
    // The sunken two-pixel edge alone makes the groove: shadow over dark shadow at the top
    // and left, light under highlight at the bottom and right.
    painter.fillRect(m_bar->rect(), colors.color(QPalette::Button));
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawLine(0, 0, w - 2, 0);
    painter.drawLine(0, 0, 0, h - 2);
    painter.setPen(colors.color(QPalette::Light));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.setPen(colors.color(QPalette::Shadow));
    painter.drawLine(1, 1, w - 3, 1);
    painter.drawLine(1, 1, 1, h - 3);
    painter.setPen(colors.color(QPalette::Midlight));
    painter.drawLine(1, h - 2, w - 2, h - 2);
    painter.drawLine(w - 2, 1, w - 2, h - 2);
  }
}

void KelvoSlider::paintThumb() {
  QPainter painter(m_button);
  QPalette colors = palette();
  colors.setCurrentColorGroup(QPalette::Active);
  const int w = m_button->width();
  const int h = m_button->height();
  painter.fillRect(m_button->rect(), colors.color(QPalette::Button));
  painter.setPen(colors.color(QPalette::Light));
  painter.drawLine(w, 0, 0, 0);
  painter.drawLine(0, 0, 0, h);
  painter.setPen(colors.color(QPalette::Dark));
  painter.drawLine(w - 2, 1, w - 2, h);
  painter.drawLine(0, h - 2, w - 1, h - 2);
  painter.setPen(colors.color(QPalette::Shadow));
  painter.drawLine(w - 1, 0, w - 1, h);
  painter.drawLine(0, h - 1, w - 1, h - 1);
}

// --- mixer ----------------------------------------------------------------------------------

void KelvoSlider::bind() {
  // Bound already: keep that binding rather than open a second one.
  if (m_mixer)
    return;
  auto mixer = plat::audio::Mixer::open();
  // No mixer: an ordinary slider with its stored range and value.
  if (!mixer)
    return;
  m_min = mixer->volumeMin();
  m_max = mixer->volumeMax();
  m_volumeRead = m_value;
  m_mixerHasMute = mixer->hasMute();
  m_mixer = std::move(mixer);
  m_muteRead = false;
  if (m_mixerHasMute)
    m_muted = ReadMute();
  m_volumeControl = true;
  m_timer->start();
}

void KelvoSlider::unbind() {
  m_timer->stop();
  m_mixer.reset();
  m_mixerHasMute = false;
}

bool KelvoSlider::ReadMute() const {
  if (!m_mixer || !m_mixerHasMute)
    return false;
  // A failed read keeps what the last one gave.
  if (const auto muted = m_mixer->muted())
    m_muteRead = *muted;
  return m_muteRead;
}

void KelvoSlider::poll() {
  if (!m_mixer)
    return;
  if (const auto volume = m_mixer->volume())
    m_volumeRead = *volume;
  setValue(m_volumeRead);
  if (!m_mixerHasMute)
    return;
  const bool muted = ReadMute();
  if (muted != m_muted) {
    emit MuteChanged(muted);
    m_muted = muted;
  }
}
