#include "slider_control/KelvoSlider.h"

#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

TEST(KelvoSliderPlugin, OffersTheControlInDesignModeWithItsDescriptions) {
  QPluginLoader loader(QStringLiteral(KELVO_DESIGNER_PLUGIN));
  ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
  auto *plugin = qobject_cast<QDesignerCustomWidgetInterface *>(loader.instance());
  ASSERT_TRUE(plugin);

  EXPECT_EQ(plugin->name(), "KelvoSlider");
  EXPECT_EQ(plugin->includeFile(), "slider_control/KelvoSlider.h");
  const QString xml = plugin->domXml();
  EXPECT_TRUE(xml.contains(R"(<tooltip name="VolumeControl">Sets the Slider to control system )"
                           R"(Volume.</tooltip>)"));
  EXPECT_TRUE(xml.contains("<width>97</width><height>16</height>"));

  std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
  auto *slider = qobject_cast<KelvoSlider *>(widget.get());
  ASSERT_TRUE(slider);
  EXPECT_FALSE(slider->AmbientUserMode());
  slider->setProperty("VolumeControl", true);
  EXPECT_TRUE(slider->VolumeControl());
  // Stored for the form; the widget itself stays selectable in the designer.
  slider->setProperty("Enabled", false);
  EXPECT_FALSE(slider->Enabled());
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(slider->WriteProperties().value("Enabled"), false);
}
