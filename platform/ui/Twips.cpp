#include "platform/ui/Twips.h"

#include "platform/runtime/Rounding.h"

#include <QGuiApplication>
#include <QScreen>

namespace plat::ui {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

double dpi(bool horizontal) {
  const QScreen *screen =
      QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  if (screen == nullptr)
    return kFallbackDpi;
  const double value = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return value > 0 ? value : kFallbackDpi;
}

} // namespace

double twipsPerPixelX() {
  return kTwipsPerInch / dpi(true);
}
double twipsPerPixelY() {
  return kTwipsPerInch / dpi(false);
}
int twipsToPixelsX(double twips) {
  return plat::cint(twips / twipsPerPixelX());
}
int twipsToPixelsY(double twips) {
  return plat::cint(twips / twipsPerPixelY());
}
double pixelsToTwipsX(int pixels) {
  return pixels * twipsPerPixelX();
}
double pixelsToTwipsY(int pixels) {
  return pixels * twipsPerPixelY();
}

} // namespace plat::ui
