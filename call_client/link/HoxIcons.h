#pragma once

// The HOX programs' pictures, drawn by the program: the icons by name ("APPICON", "PHONE",
// "DND-PHONE", "HOLD", "CALL", "KEYBOARD", "CONSOLE", and HoxConfig's "CONFIG"), the logo, and the
// switchboard status pictures (connected, lost).

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace hox {

QIcon HoxIcon(const QString &name);
QPixmap HoxLogo();
QPixmap SwitchboardPicture(bool connected);

} // namespace hox
