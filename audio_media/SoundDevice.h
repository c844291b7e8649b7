#pragma once

#include "platform/ui/NoWindow.h"

class QObject;

// The suite's one word for a computer without a sound board ("Missing Sound Device"), told where
// a program finds none: the user learns why nothing records or plays before pressing a key that
// could not.
void TellMissingSoundDevice(const QObject *owner);
void TellMissingSoundDevice(plat::ui::NoWindow);
