#include "slider_control/designer/KelvoSliderPlugin.h"

#include "slider_control/KelvoSlider.h"

#include <QIcon>

KelvoSliderPlugin::KelvoSliderPlugin(QObject *parent) : QObject(parent) {}

QString KelvoSliderPlugin::name() const {
  return QStringLiteral("KelvoSlider");
}

QString KelvoSliderPlugin::group() const {
  return QStringLiteral("KelvoControls");
}

QString KelvoSliderPlugin::toolTip() const {
  return QStringLiteral("KelvoControls");
}

QString KelvoSliderPlugin::whatsThis() const {
  return QStringLiteral(
      "KelvoSlider: a horizontal slider in Bar or Ramp style, or, with VolumeControl, the sound "
      "card's master volume. Events: Scroll(Value) while the thumb is dragged; MuteChanged: When "
      "in VolumeControl mode, MuteChanged will return the Muted state whenever it changes.");
}

QString KelvoSliderPlugin::includeFile() const {
  return QStringLiteral("slider_control/KelvoSlider.h");
}

QIcon KelvoSliderPlugin::icon() const {
  return {};
}

bool KelvoSliderPlugin::isContainer() const {
  return false;
}

QWidget *KelvoSliderPlugin::createWidget(QWidget *parent) {
  auto *slider = new KelvoSlider(parent);
  // In a designer the control only stores VolumeControl and never touches the mixer.
  slider->setAmbientUserMode(false);
  return slider;
}

QString KelvoSliderPlugin::domXml() const {
  return QStringLiteral(
      R"(<ui language="c++">
 <widget class="KelvoSlider" name="KelvoSlider1">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>97</width><height>16</height></rect>
  </property>
 </widget>
 <customwidgets>
  <customwidget>
   <class>KelvoSlider</class>
   <propertyspecifications>
    <tooltip name="BackColor">Returns/sets the background color used to display text and graphics in an object.</tooltip>
    <tooltip name="Enabled">Returns/sets a value that determines whether an object can respond to user-generated events.</tooltip>
    <tooltip name="BorderStyle">Returns/sets the border style for an object.</tooltip>
    <tooltip name="ToolTipText">Returns/sets the text displayed when the mouse is paused over the control.</tooltip>
    <tooltip name="VolumeControl">Sets the Slider to control system Volume.</tooltip>
    <tooltip name="Muted">Sets/Returns the muted property when control is in VolumeControl state.</tooltip>
   </propertyspecifications>
  </customwidget>
 </customwidgets>
</ui>
)");
}
