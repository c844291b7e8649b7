#pragma once

// The recordings HoxConfig tells the user it keeps ("... the Recording is Kept: New Prompt Offers
// it Again."): a recorder's save that failed while the recorder was closing. Each is kept in the
// program's data folder (KeptRecordings in the HOX folder, private to the user) until the user
// lets it go (saves it, or drops it with the recorder's Cancel), so that it survives the
// window's and the program's end, a crash included; the recorder offers it again at this and
// any later start of the same extension.
//
// One recording is two files named by an id of its own (the time it was kept, the process and a
// count): "<id>.txt" with the prompt's name and its extension, then "<id>.wav", put in place
// whole by a rename. Only a pair counts: a file whose partner is missing (an end between the
// two steps) is no recording and is removed when the folder is read.

#include <QString>

#include <functional>
#include <vector>

namespace hoxcfg {

struct KeptRecording {
  QString name;      // the prompt's name, without ".wav"
  QString file;      // the recording ("<id>.wav")
  QString extension; // the extension whose prompt it is
};

// The folder, made when missing (0700).
QString KeptRecordingsFolder();

// The kept recordings of the extension the editor works for (g_strExtension), oldest first.
std::vector<KeptRecording> KeptRecordings();

// Keeps a recording of the prompt name: write makes the wave file at the path it is given and
// says whether it did. A recording kept earlier for the same prompt of the extension goes. False
// when the recording could not be kept (nothing is left behind then).
bool KeepRecording(const QString &name, const std::function<bool(const QString &file)> &write);

// Lets a kept recording go (its file as KeptRecordings() names it): saved, or dropped.
void DropKeptRecording(const QString &file);

// Lets every kept recording of the folder go, whatever its extension (a new user, in the tests).
void ForgetKeptRecordings();

} // namespace hoxcfg
