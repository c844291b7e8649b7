#include "audio_media/SoundDevice.h"

#include "platform/ui/MsgBox.h"

#include <QString>

namespace {

const QString kText =
    QStringLiteral("No sound board detected.\r\nYou can not record or listen to sound files.");
const QString kTitle = QStringLiteral("Missing Sound Device");

} // namespace

void TellMissingSoundDevice(const QObject *owner) {
  plat::ui::msgBox(owner, kText, plat::ui::OKOnly | plat::ui::Question, kTitle);
}

void TellMissingSoundDevice(plat::ui::NoWindow) {
  plat::ui::msgBox(plat::ui::NoWindow{}, kText, plat::ui::OKOnly | plat::ui::Question, kTitle);
}
