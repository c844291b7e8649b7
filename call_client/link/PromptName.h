#pragma once

// The one rule for a prompt's name, shared by HoxConfig's recorder (checked at Save), its uploads
// and downloads, and HoxClient, which names the prompt in its HOX messages to the audio module.
// A prompt is "<name>.vox" on the server, "<name>.wav" in the Prompts folder and in the
// configuration's Prompt columns.

#include <QString>

namespace hox {

// True for a name (without extension) that every side can carry: not empty; each character has
// a byte in the Windows-1252 code page and is neither a control character, the HOX separator
// (0xB6) nor one of \ / : * ? " < > |; no "..", no "." at the end (it would make
// "<name>..vox"), and no blank at either end (a listing would give the name back without it).
bool IsValidPromptName(const QString &name);
// True for "<name><extension>" with a valid name; extension as ".wav" or ".vox", letter case
// counting.
bool IsValidPromptFile(const QString &fileName, const QString &extension);
// The prompt field HoxClient sends for a stored Prompt column: the value as stored when it is
// "None", blank or a valid "<name>.wav"; otherwise "None", since no such prompt can exist on the
// server and the call would otherwise be lost with the message.
QString SendablePrompt(const QString &stored);

} // namespace hox
