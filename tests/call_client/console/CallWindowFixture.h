#pragma once

// The call window loaded, registered and listening against the simulator (extension 101,
// mailbox 101, password 1234), with helpers that set the configuration before the load and
// present calls through the simulator's audio module.
//
//   TEST_F(CallWindowFixture, ...) {
//     addContact("Jane Roe", "(613) 555-1234", false, "None", "Send to My Voicemail");
//     hox::frmMain *w = openWindow();              // registered, listener made
//     QString key;
//     int n = presentCall(callFrom("6135550142"), &key);   // node "k<id>" presented
//     w->cmdAccept->click();
//     ASSERT_TRUE(waitReceived(n, 1));             // server.hox().call(n).received
//   }

#include "call_client/console/frmMain.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modMain.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace hoxtest {

class CallWindowFixture : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setLogin();
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_bLoggedIn = true;
  }
  void TearDown() override {
    window.reset();
    // An end a test asked for (an import ends the program) is not the next test's.
    plat::ui::ProgramEnd::reset();
    HoxFixture::TearDown();
  }

  // The configuration before the load (HoxConfig.mdb in the test's HOX folder).
  void execute(const QString &sql, const QVariantList &params = {}) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(sql, params);
  }
  void setOption(const QString &column, const QVariant &value) {
    execute(QStringLiteral("UPDATE Options SET ") + column + QStringLiteral(" = ?"), {value});
  }
  void addContact(const QString &name, const QString &phone, bool priority, const QString &prompt,
                  const QString &action) {
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "(?, ?, ?, ?, ?)"),
            {name, phone, priority ? -1 : 0, prompt, action});
  }
  void addAction(const QString &name, const QString &function, const QString &data) {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                           "VALUES (?, ?, ?, 0, 0)"),
            {name, function, data});
  }
  void setButton(int number, const QString &label, const QString &prompt, const QString &action) {
    execute(QStringLiteral("UPDATE Buttons SET Label = ?, Prompt = ?, Action = ? WHERE Number = ?"),
            {label, prompt, action, number});
  }

  // Loads the call window and waits for the registration and the audio-module listener.
  hox::frmMain *openWindow() {
    window = std::make_unique<hox::frmMain>();
    if (!window->Form_Load()) {
      ADD_FAILURE() << "the call window's load failed; its log: "
                    << todaysLog().right(4000).toStdString();
      return nullptr;
    }
    if (!plat::ui::waitFor(
            [&] {
              return window->ListenerCreated() && window->Daemon() != nullptr &&
                     window->Daemon()->LocalPort() != 0;
            },
            10000)) {
      ADD_FAILURE() << "no registration and listener; its log: "
                    << todaysLog().right(4000).toStdString() << "\nthe switchboard's last lines: "
                    << server.transcriptText()
                           .mid(std::max<qsizetype>(0, server.transcriptText().size() - 30))
                           .join('\n')
                           .toStdString();
      return nullptr;
    }
    return window.get();
  }

  // A call as the audio module presents it: detail lines "Caller ID=<number>" (none when the
  // number is empty) and "Time On Hold=0".
  static sim::HoxCall callFrom(const QString &callerId, const QStringList &more = {}) {
    sim::HoxCall call;
    call.extension = QStringLiteral("101");
    if (!callerId.isNull())
      call.details << QStringLiteral("Caller ID=") + callerId;
    call.details << more;
    if (call.details.isEmpty())
      call.details << QStringLiteral("Time On Hold=0");
    return call;
  }

  // Places the call and waits until its node is in the tree and it is presented (or the
  // routing has sent it somewhere: then the audio module's answer ends it). Returns the
  // simulator's call number; *key gets the node key "k<id>" (empty when the call never showed).
  int presentCall(const sim::HoxCall &call, QString *key = nullptr, bool waitPresented = true) {
    QSet<QString> before;
    for (int i = 0; i < window->tviewCalls->topLevelItemCount(); ++i)
      before << hox::NodeKey(window->tviewCalls->topLevelItem(i));
    const int number = server.hox().placeCall(call);
    QString found;
    plat::ui::waitFor(
        [&] {
          for (int i = 0; i < window->tviewCalls->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = window->tviewCalls->topLevelItem(i);
            const QString k = hox::NodeKey(node);
            if (!before.contains(k) &&
                (!waitPresented || (hox::NodeBits(node) & hox::CallPresented) != 0)) {
              found = k;
              return true;
            }
          }
          const sim::HoxCallState state = server.hox().call(number);
          return state.phase == sim::HoxCallState::Phase::Ended ||
                 (!waitPresented && !state.received.isEmpty());
        },
        10000);
    if (key != nullptr)
      *key = found;
    return number;
  }

  // Waits until the client has sent at least count messages on the simulator's call.
  bool waitReceived(int number, int count) {
    return plat::ui::waitFor([&] { return server.hox().call(number).received.size() >= count; },
                             10000);
  }
  // Waits until the simulator's call has ended and its node left the tree.
  bool waitGone(int number, const QString &key) {
    return plat::ui::waitFor(
        [&] {
          return server.hox().call(number).phase == sim::HoxCallState::Phase::Ended &&
                 hox::FindCallNode(window->tviewCalls, key) == nullptr;
        },
        10000);
  }
  QTreeWidgetItem *node(const QString &key) { return hox::FindCallNode(window->tviewCalls, key); }

  std::unique_ptr<hox::frmMain> window;
};

} // namespace hoxtest
