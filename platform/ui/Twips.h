#pragma once

namespace plat::ui {

// Window positions and sizes are kept in twips: 1440 to the inch at the screen's resolution
// (15 twips a pixel at 96 dots per inch). Pixel results round halves to even.
double twipsPerPixelX();
double twipsPerPixelY();
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
double pixelsToTwipsX(int pixels);
double pixelsToTwipsY(int pixels);

} // namespace plat::ui
