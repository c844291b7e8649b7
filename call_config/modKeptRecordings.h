#pragma once

// The recordings HoxConfig tells the user it keeps ("... the Recording is Kept ..."): a
// recorder's save that failed, refused or of unknown outcome. Each is kept in the program's data
// folder (KeptRecordings in the HOX folder, private to the user) from the moment the user is told
// so until its own save is confirmed by the server or the user lets it go in words, so that it
// survives the window's and the program's end, a stop signal and a crash included; the recorder
// offers it again at this and any later start of the same extension.
//
// One recording is two files named by an id of its own (the time it was kept, the process and a
// count): "<id>.wav", then "<id>.txt" with the prompt's name, its extension and whether the
// server may hold it already. Each is written under a ".part" name and put in place whole by a
// rename, the wave first: a description names a whole wave. Two programs may share the folder
// (two desks with one home folder): every change of it is made under a lock file beside it
// (".KeptRecordings.lock"), held for the file steps only, and what an end between the steps
// left (a part, a wave without its description) is removed only under that lock, so a reader
// never removes what another program is writing.

#include <QString>

#include <functional>
#include <vector>

namespace hoxcfg {

struct KeptRecording {
  QString name;         // the prompt's name, without ".wav"
  QString file;         // the recording ("<id>.wav")
  QString extension;    // the extension whose prompt it is
  bool unknown = false; // its save's outcome is not known: the server may hold it already
  bool damaged = false; // not a whole recording: see damage
  QString damage;       // what is wrong with it, as the user is told (empty when whole)
};

// The folder, made when missing (0700).
QString KeptRecordingsFolder();

// The kept recordings of the extension the editor works for (g_strExtension), oldest first. A
// description in place means its keep completed (its user was told it is kept): one that does not
// read, one whose wave is gone and one beside a wave that does not play or is shorter than its
// header says are damaged recordings, told and offered to be let go, never removed unasked (one
// whose description does not read is every extension's). Only parts and a wave without its
// description, the leftovers of a keep that never completed, are removed, under the lock.
std::vector<KeptRecording> KeptRecordings();

// The name as the start's list of kept recordings gives it: "greeting", "greeting (may have been
// stored)", "greeting (damaged)"; one whose name does not read by its file.
QString KeptRecordingLabel(const KeptRecording &kept);

// What the recording is named by in a sentence: "prompt greeting", or "kept in <file>" when its
// name does not read.
QString KeptRecordingTitle(const KeptRecording &kept);

// Keeps a recording of the prompt name: write makes the wave file at the path it is given and
// says whether it did. unknown: the server may hold it (its save's outcome is not known). A
// recording kept earlier for the same prompt of the extension with the very same bytes goes (the
// same recording, kept again); any other stays. False when the recording could not be kept
// (nothing of it is left behind then, and every earlier one stays); keptFile then is empty, else
// the new recording's file.
bool KeepRecording(const QString &name, const std::function<bool(const QString &file)> &write,
                   bool unknown = false, QString *keptFile = nullptr);

// Lets a kept recording go (its file as KeptRecordings() names it): its own save confirmed, or
// let go by its user. False when it could not be (the folder's lock held by another program, its
// description not removable): it stays kept, and why says why.
bool DropKeptRecording(const QString &file, QString *why = nullptr);

// Lets every kept recording of the folder go, whatever its extension (a new user, in the tests).
void ForgetKeptRecordings();

// For the tests: called in the keeping process, under the lock, at each step of a keep: "wave
// written" (under its part's name), "wave in place" (its description not yet written),
// "description written" (under its part's name), "done"; and at a drop, before its files are
// removed, "letting go". Empty: none.
void SetKeepStepHook(std::function<void(const char *step)> hook);

} // namespace hoxcfg
