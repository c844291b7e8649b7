// The canned replies dialog: what it marks in the reply table, and that the contacts window's
// Done stores the marked replies so that the next load reads them back.

#include "support_email.h"

#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEMailResponses.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using namespace tlx;
using namespace email_test;

// Maps a zero-based box index to its line edit's name; box i edits reply number i + 1, so box(0)
// is the row with ReplyNumber 1 and gEmailReplies[1].
QString box(int i) {
  return QStringLiteral("txtEmailResponse(%1)").arg(i);
}

class Responses : public EmailTest {
protected:
  // Opens the contacts window and, from it, the replies dialog for script; then presses the
  // contacts window's button leaveBy.
  void inResponses(const std::function<void(QWidget *)> &script, const QString &leaveBy) {
    load();
    dlgEMailContacts dlg;
    // The replies handler is registered inside the contacts handler and before the click on
    // btnEmailResponses, so it is in place when that click opens the replies dialog; leaveBy is
    // pressed only after the replies dialog has closed.
    onModal(QStringLiteral("dlgEMailContacts"), [script, leaveBy](QWidget *w) {
      onModal(QStringLiteral("dlgEMailResponses"), script);
      click(w, QStringLiteral("btnEmailResponses"));
      click(w, leaveBy);
    });
    // Returns once leaveBy closes the contacts window.
    dlg.exec();
  }
};

TEST_F(Responses, ChangedRepliesAreStoredAndLoadedAgain) {
  inResponses(
      [](QWidget *r) {
        EXPECT_EQ(r->windowTitle(), "E-mail Responses - JOHN SMITH - 101 ");
        EXPECT_EQ(control<QLineEdit>(r, box(0))->text(), "I will call you back shortly.");
        EXPECT_TRUE(control<QLineEdit>(r, box(2))->text().isEmpty());
        // The double quotes are dropped on Done (see the check after btnDone), and the apostrophe
        // is doubled in the stored SQL.
        type(r, box(0), QStringLiteral("Back at 5 o'clock \"sharp\""));
        // Reply 2 exists on the server, so clearing it becomes an UPDATE to '', not a deletion.
        type(r, box(1), QString());
        type(r, box(2), QStringLiteral("New reply"));
        // The old text typed back still counts as a change.
        type(r, box(4), QStringLiteral("x"));
        type(r, box(4), QString());
        click(r, QStringLiteral("btnDone"));
        EXPECT_EQ(control<QLineEdit>(r, box(0))->text(), "Back at 5 o'clock sharp");
      },
      QStringLiteral("btnDone"));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  // Replies already in the table (1 and 2) become UPDATEs, and the others (3 and 5) become
  // INSERTs, in reply-number order; reply 4 was never touched and sends nothing.
  EXPECT_EQ(dcmdLines(),
            QStringList({"DCMD SQL UPDATE EmailTextReplies SET EmailTextReplies.ReplyText = "
                         "'Back at 5 o''clock sharp' WHERE (((EmailTextReplies.MailBox)='101') AND "
                         "((EmailTextReplies.ReplyNumber)=1))",
                         "DCMD SQL UPDATE EmailTextReplies SET EmailTextReplies.ReplyText = '' "
                         "WHERE (((EmailTextReplies.MailBox)='101') AND "
                         "((EmailTextReplies.ReplyNumber)=2))",
                         "DCMD SQL INSERT INTO EmailTextReplies (Mailbox, ReplyNumber, ReplyText) "
                         "VALUES ('101', 3, 'New reply' )",
                         "DCMD SQL INSERT INTO EmailTextReplies (Mailbox, ReplyNumber, ReplyText) "
                         "VALUES ('101', 5, '' )"}));

  // Reloading the settings proves the server now holds rows 1, 2, 3 and 5, while reply 4 is still
  // absent.
  ASSERT_TRUE(DSGetEMailSettings(LoaderView{}));
  EXPECT_EQ(gEmailReplies[1].ReplyText, "Back at 5 o'clock sharp");
  EXPECT_EQ(gEmailReplies[2].ReplyText, "");
  EXPECT_EQ(gEmailReplies[3].ReplyText, "New reply");
  for (int n : {1, 2, 3, 5})
    EXPECT_TRUE(gEmailReplies[n].InDatabase) << n;
  EXPECT_FALSE(gEmailReplies[4].InDatabase);
}

TEST_F(Responses, DoneWithoutTypingAndCancelMarkNothing) {
  // Done with no typing leaves bChanged false, so the contacts window's Done sends nothing.
  inResponses([](QWidget *r) { click(r, QStringLiteral("btnDone")); }, QStringLiteral("btnDone"));
  EXPECT_FALSE(dlgEMailContacts::bChanged);
  EXPECT_TRUE(server.receivedLines().isEmpty());

  inResponses(
      [](QWidget *r) {
        // Box 8 is reply 9; Cancel in the replies dialog must discard both its text and its
        // Changed mark.
        type(r, box(8), QStringLiteral("dropped"));
        click(r, QStringLiteral("btnCancel"));
      },
      QStringLiteral("btnDone"));
  EXPECT_FALSE(dlgEMailContacts::bChanged);
  EXPECT_TRUE(gEmailReplies[9].ReplyText.isEmpty());
  EXPECT_FALSE(gEmailReplies[9].Changed);
  EXPECT_TRUE(server.receivedLines().isEmpty());
}

TEST_F(Responses, ABoxTakesNo256thCharacterAndCancelInTheContactsWindowDropsTheReplies) {
  inResponses(
      [](QWidget *r) {
        // The 300 typed characters stop at the box's 255-character limit.
        type(r, box(0), QString(300, QLatin1Char('a')));
        EXPECT_EQ(control<QLineEdit>(r, box(0))->text().size(), 255);
        click(r, QStringLiteral("btnDone"));
      },
      QStringLiteral("btnCancel"));
  // The replies dialog's Done has already put the text and the Changed mark in memory, but Cancel
  // in the contacts window sends nothing, so the server keeps the old text.
  EXPECT_EQ(gEmailReplies[1].ReplyText, QString(255, QLatin1Char('a')));
  EXPECT_TRUE(gEmailReplies[1].Changed);
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(serverRow(QStringLiteral("SELECT ReplyText FROM EmailTextReplies WHERE "
                                     "Mailbox = '101' AND ReplyNumber = 1"))
                .value("ReplyText")
                .toString(),
            "I will call you back shortly.");
}

} // namespace
