#pragma once

// What a first start of a HOX program makes in the HOX shared folder: the folders Logs, Temp,
// Sounds and Prompts, the alert sounds in Sounds (short tones made here, one per alert the
// configuration names) and HoxConfig.mdb with its shipped rows. Nothing that exists is changed.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hox {

// The alert sounds' file names, as the shipped Options row names them.
QStringList AlertSoundNames();

// The wave file (8000 Hz, 16-bit mono PCM) of one alert sound; empty for an unknown name.
QByteArray AlertSound(const QString &fileName);

// Makes the folders, sounds and database below appFolder; false with error set when one
// cannot be made.
bool PrepareHoxFolder(const QString &appFolder, QString *error = nullptr);

} // namespace hox
