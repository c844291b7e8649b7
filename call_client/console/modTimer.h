#pragma once

// The do-not-disturb reminder: while the routing mode is DND and the DND alert is on, the DND
// alert sound plays once per interval, measured from the previous sound, until the mode leaves
// DND or the program ends. One timer that belongs to no window; it runs on the user-interface
// thread.

#include <QString>

#include <functional>

namespace hox {

// Arms the reminder (an armed one is stopped first). An interval below 1 minute counts as 1;
// one whose milliseconds overflow a signed 32-bit number (more than 35791 minutes) raises
// plat::Error 6 and arms nothing.
void StartTimer(int minutes);
// Stops the reminder; logs its line also when none was armed.
void PurgeTimer();
// The timer's expiry: stops it, plays the DND alert when there is a sound device, arms again.
void DndReminderTimerProc();

// Whether a reminder is armed, and its interval in minutes.
bool ReminderArmed();
int ReminderMinutes();
// Where the sound goes (the call window's PlayWav); nothing plays while unset.
void SetReminderPlayer(std::function<void(const QString &)> playWav);
// The length of a minute in milliseconds (tests shorten it; 0 restores 60000).
void SetReminderMinuteMs(int ms);

} // namespace hox
