#include "platform/ui/WindowPlace.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using plat::ui::keptOnScreen;

TEST(WindowPlace, FramesAreKeptOnTheScreen) {
  const QRect area(0, 0, 1280, 1000);
  struct Case {
    QRect frame;
    QPoint kept;
  };
  const Case cases[] = {
      {{100, 100, 300, 200}, {100, 100}},   // on the screen: unchanged
      {{-1, -20, 300, 200}, {0, 0}},        // the title bar above the screen
      {{-50, 500, 300, 200}, {0, 500}},     // past the left edge
      {{1200, 900, 300, 200}, {980, 800}},  // past the right and bottom edges
      {{100, 100, 2000, 1500}, {0, 0}},     // larger than the screen: its corner on it
      {{-4000, 5000, 300, 200}, {0, 800}}}; // far off
  for (const Case &c : cases) {
    const QRect kept = keptOnScreen(c.frame, area);
    EXPECT_EQ(kept.topLeft(), c.kept) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(kept.size(), c.frame.size());
  }
}

// Centring uses the size the window shows with, laid out, not the size it has before: a dialog
// not sized yet comes up centred, not with its corner at the screen's centre.
TEST(WindowPlace, CentringUsesTheLaidOutSize) {
  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  for (int i = 0; i < 8; ++i)
    layout->addWidget(new QLabel(QStringLiteral("A line of the dialog's text, fairly long")));
  plat::ui::centreWindow(&dialog);
  dialog.show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint offCentre = dialog.frameGeometry().center() - area.center();
  EXPECT_LE(std::abs(offCentre.x()), 1);
  EXPECT_LE(std::abs(offCentre.y()), 1);

  // Placed back where it was stored, whole on the screen.
  plat::ui::placeFrame(&dialog, QPoint(-15, -300));
  EXPECT_EQ(plat::ui::framePosition(&dialog), area.topLeft());
  plat::ui::placeFrame(&dialog, QPoint(40, 60));
  EXPECT_EQ(plat::ui::framePosition(&dialog), QPoint(40, 60));
}

} // namespace
