#pragma once

#include "slider_control/KelvoControlsExport.h"

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QTimer;

namespace plat::audio {
class Mixer;
}

// The horizontal slider of the media panels: a thumb dragged along a track, with a value between
// Min and Max. In its volume mode it is bound to the sound card's master volume and mute.
//
// The setters Min/Max (in volume mode) and Muted (at design time) raise plat::Error 387; the
// property system's writers ignore such a refused set instead, so that a designer or a generic
// property editor never sees an exception.
class KELVOCONTROLS_EXPORT KelvoSlider : public QWidget {
  Q_OBJECT
  // Declared in the order a host's stored form applies them: Min and Max before VolumeControl.
  Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
  Q_PROPERTY(bool Enabled READ Enabled WRITE writeEnabled)
  Q_PROPERTY(int BorderStyle READ BorderStyle WRITE writeBorderStyle)
  Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
  Q_PROPERTY(int Min READ Min WRITE writeMin)
  Q_PROPERTY(int Max READ Max WRITE writeMax)
  Q_PROPERTY(int Value READ Value WRITE setValue)
  Q_PROPERTY(STYLE_MODE Style READ Style WRITE writeStyle)
  Q_PROPERTY(bool VolumeControl READ VolumeControl WRITE setVolumeControl)
  Q_PROPERTY(bool Muted READ Muted WRITE writeMuted DESIGNABLE false STORED false)

public:
  // A fixed underlying type: a stored or cast value outside the two is well defined (and refused).
  enum STYLE_MODE : int { Bar = 0, Ramp = 1 };
  Q_ENUM(STYLE_MODE)

  explicit KelvoSlider(QWidget *parent = nullptr);
  ~KelvoSlider() override;

  QColor BackColor() const;
  // An invalid colour returns to the system's button-face colour.
  void setBackColor(const QColor &color);

  bool Enabled() const;
  // QWidget::setEnabled: disabling only stops mouse input, the look stays.
  using QWidget::setEnabled;

  int BorderStyle() const;
  // 0 none, 1 a single line; anything else raises plat::Error 380.
  void setBorderStyle(int style);

  QString ToolTipText() const;
  void setToolTipText(const QString &text);

  int Min() const;
  void setMin(int value);
  int Max() const;
  void setMax(int value);

  int Value() const;
  // Clamped to Min..Max; places the thumb; no Scroll event.
  void setValue(int value);

  STYLE_MODE Style() const;
  // Bar or Ramp; anything else raises plat::Error 380.
  void setStyle(STYLE_MODE style);
  using QWidget::setStyle;

  bool VolumeControl() const;
  void setVolumeControl(bool on);

  // The mixer's mute state, read now; False when no mute switch is bound.
  bool Muted() const;
  void setMuted(bool muted);

  // The host's stored form of the control: what differs from the defaults, and always "Value".
  QVariantMap WriteProperties() const;
  void ReadProperties(const QVariantMap &bag);

  // The host's ambient user mode: false while the control sits in a form designer. Set it
  // before any property.
  bool AmbientUserMode() const;
  void setAmbientUserMode(bool userMode);

  QSize sizeHint() const override;

signals:
  // The poll of volume mode found that the mixer's mute state changed.
  void MuteChanged(bool Muted);
  // Every mouse move while the thumb is dragged with the left button.
  void Scroll(int Value);
  // A property was set (what a form designer takes as "the form changed").
  void PropertyChanged(const QString &PropertyName);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void writeEnabled(bool enabled);
  void writeBorderStyle(int style);
  void writeMin(int value);
  void writeMax(int value);
  void writeStyle(STYLE_MODE style);
  void writeMuted(bool muted);

  void layoutControls();
  void placeThumb();
  int innerWidth() const;
  int travel() const;
  int ValueFromPosition(double left) const;
  void moveThumb(double left);

  void thumbPressed(QMouseEvent *event);
  void thumbMoved(QMouseEvent *event);
  void thumbReleased(QMouseEvent *event);
  void paintTrack();
  void paintThumb();

  void bind();
  void unbind();
  bool ReadMute() const;
  void poll();

  QWidget *m_bar = nullptr;    // pctBar
  QWidget *m_button = nullptr; // pctButton
  QTimer *m_timer = nullptr;   // Timer1

  QColor m_backColor; // invalid: the system's button face
  int m_borderStyle = 0;
  QString m_toolTipText;
  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  STYLE_MODE m_style = Bar;
  bool m_volumeControl = false;
  bool m_userMode = true;
  bool m_designEnabled = true; // Enabled while in a designer, where the widget stays usable
  double m_downX = 0.0;

  std::unique_ptr<plat::audio::Mixer> m_mixer;
  bool m_mixerHasMute = false;
  bool m_muted = false; // last known mute state
  int m_volumeRead = 0; // last volume read from the mixer
  mutable bool m_muteRead = false;
};
