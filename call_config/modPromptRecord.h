#pragma once

// What the configuration window does with the session's record of prompt changes whose outcome
// is unknown (modServerChanges): a prompt in it is listed as not confirmed, neither as there nor
// as gone, and Done or Apply, before storing a row that names one, reads the server first.

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace hoxcfg {

class frmConfig;

// Marks the items of a list of prompts ("<name>.wav") whose prompt has an entry in the record:
// in italics, with a tip that says so. The items keep their text, the prompt's name, which is
// what the rows store.
void MarkUnconfirmedPrompts(QListWidget *list);
void MarkUnconfirmedPrompts(QComboBox *combo);

// Before a store: every prompt that the working copy's buttons and contacts name is read on the
// server, in one read for all (Done and Apply), and the entries of the record among them are
// settled. A prompt there stays; one gone (deleted there by another program, or by a change
// whose outcome was unknown) goes here too, named in gone with the rows that name it: the store's
// reference rule then refuses those rows, or at a close gives them "None". When the server cannot
// be read, an entry's rows are told in one message and false is returned: nothing may be stored
// yet; a prompt without an entry is taken as its copy here shows it. closing (the window's
// unload, which stores the working copy whatever this returns): only the record's prompts are
// read, no message, since the store leaves such rows unstored and names them in its own
// (SaveConfigCopy); and the server is not read when the close has waited for a read already
// (ServerReadDuringClose) or a wait of the window runs.
bool SettlePromptsNamed(frmConfig &form, bool closing = false, QStringList *gone = nullptr);

// Items for one message, one line each, bounded (plat::ui::boundedList): a list too long for a
// box is written whole to the day's log, which the message names.
QString MessageList(const QStringList &items, const QString &heading);

} // namespace hoxcfg
