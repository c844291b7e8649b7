// The switchboard link's state machine over every state and event.

#include "call_client/link/SwitchboardLinkState.h"

#include <QList>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using hox::LinkEvent;
using hox::LinkState;
using hox::LinkTransition;

const QList<LinkState> kStates = {LinkState::Idle,   LinkState::Connecting, LinkState::Registering,
                                  LinkState::Asking, LinkState::AskingLost, LinkState::Registered,
                                  LinkState::Lost,   LinkState::ShutDown,   LinkState::Usurped};
const QList<LinkEvent> kEvents = {LinkEvent::Timer, LinkEvent::Connected, LinkEvent::Loss,
                                  LinkEvent::Drop,  LinkEvent::Refusal,   LinkEvent::StatusUpdate,
                                  LinkEvent::InUse, LinkEvent::Yes,       LinkEvent::No,
                                  LinkEvent::Usurp, LinkEvent::Shutdown};

bool asking(LinkState s) {
  return s == LinkState::Asking || s == LinkState::AskingLost;
}
bool ended(LinkState s) {
  return s == LinkState::ShutDown || s == LinkState::Usurped;
}
bool stood(LinkState s) {
  return s == LinkState::Registering || s == LinkState::Asking || s == LinkState::Registered;
}

std::string cell(LinkState s, LinkEvent e) {
  return std::string(hox::LinkStateName(s)) + " x " + hox::LinkEventName(e);
}

// The rules every cell of the table keeps.
TEST(LinkState, EveryCellKeepsTheLinkRules) {
  for (LinkState s : kStates) {
    for (LinkEvent e : kEvents) {
      SCOPED_TRACE(cell(s, e));
      const hox::LinkStep step = LinkTransition(s, e);
      const unsigned a = step.actions;
      if (ended(s)) {
        // The end is for good: nothing after it connects, asks or reports.
        EXPECT_EQ(step.next, s);
        EXPECT_EQ(a, 0u);
        continue;
      }
      // The question is asked only from a standing link that is not asking already.
      if (a & hox::LinkAsk) {
        EXPECT_FALSE(asking(s));
        EXPECT_TRUE(stood(s));
      }
      // Nothing connects while the question is open.
      if (asking(s)) {
        EXPECT_FALSE(a & hox::LinkConnect);
      }
      // A loss in any state is let go, told once and retried; the question stays open.
      if (e == LinkEvent::Loss || e == LinkEvent::Drop || e == LinkEvent::Refusal) {
        EXPECT_EQ(step.next, asking(s) ? LinkState::AskingLost : LinkState::Lost);
        if (s != LinkState::Lost && s != LinkState::AskingLost) {
          EXPECT_TRUE(a & hox::LinkRelease);
          EXPECT_TRUE(a & hox::LinkRetry);
          EXPECT_EQ(bool(a & hox::LinkReportLost), stood(s));
        } else {
          EXPECT_EQ(a, 0u);
        }
      }
      // Each answer goes only to an open question.
      if (e == LinkEvent::Yes || e == LinkEvent::No) {
        if (!asking(s)) {
          EXPECT_EQ(step.next, s);
          EXPECT_EQ(a, 0u);
        }
      }
      // Whatever sends on the link needs one that stands.
      if (a & (hox::LinkOverride | hox::LinkRegister)) {
        EXPECT_EQ(step.next, LinkState::Registering);
      }
      // The status bar says Registered only on a registered link.
      if (a & hox::LinkShowRegistered) {
        EXPECT_EQ(step.next, LinkState::Registered);
      }
      // An end is reported with the link let go.
      if (ended(step.next)) {
        EXPECT_TRUE(a & hox::LinkReportEnded);
        EXPECT_TRUE(a & hox::LinkRelease);
      }
      // The reading of the status follows the state.
      if (step.next == LinkState::Lost || step.next == LinkState::AskingLost) {
        EXPECT_EQ(hox::LinkPortStatus(step.next), -3);
      }
    }
  }
}

struct Row {
  LinkState from;
  LinkEvent event;
  LinkState to;
  unsigned has;    // actions the step must take
  unsigned hasNot; // actions it must not take
};

TEST(LinkState, TheAnswersAndTheTimer) {
  const Row rows[] = {
      {LinkState::Asking, LinkEvent::Yes, LinkState::Registering,
       hox::LinkResume | hox::LinkOverride, hox::LinkRelease},
      {LinkState::AskingLost, LinkEvent::Yes, LinkState::Lost, hox::LinkRetry,
       hox::LinkOverride | hox::LinkReportLost},
      {LinkState::Asking, LinkEvent::No, LinkState::ShutDown,
       hox::LinkRelease | hox::LinkReportEnded, hox::LinkRetry},
      {LinkState::AskingLost, LinkEvent::No, LinkState::ShutDown,
       hox::LinkRelease | hox::LinkReportEnded, hox::LinkRetry},
      {LinkState::Asking, LinkEvent::StatusUpdate, LinkState::Asking, 0, hox::LinkShowRegistered},
      {LinkState::Asking, LinkEvent::InUse, LinkState::Asking, 0, hox::LinkAsk},
      {LinkState::AskingLost, LinkEvent::InUse, LinkState::AskingLost, 0, hox::LinkAsk},
      {LinkState::Asking, LinkEvent::Timer, LinkState::Asking, 0, hox::LinkConnect},
      {LinkState::AskingLost, LinkEvent::Timer, LinkState::AskingLost, 0, hox::LinkConnect},
      {LinkState::Lost, LinkEvent::Timer, LinkState::Connecting, hox::LinkConnect, 0},
      {LinkState::Idle, LinkEvent::Timer, LinkState::Connecting, hox::LinkConnect, 0},
      {LinkState::Registered, LinkEvent::Timer, LinkState::Registered, 0, hox::LinkConnect},
      {LinkState::Connecting, LinkEvent::Connected, LinkState::Registering,
       hox::LinkShowConnected | hox::LinkRegister, 0},
      {LinkState::Connecting, LinkEvent::Loss, LinkState::Lost, hox::LinkRetry,
       hox::LinkReportLost},
      {LinkState::Registering, LinkEvent::StatusUpdate, LinkState::Registered,
       hox::LinkShowRegistered, 0},
      {LinkState::Registering, LinkEvent::InUse, LinkState::Asking, hox::LinkAsk, 0},
      {LinkState::Registered, LinkEvent::Usurp, LinkState::Usurped, hox::LinkReportEnded,
       hox::LinkRetry},
      {LinkState::Registered, LinkEvent::Shutdown, LinkState::ShutDown, hox::LinkReportEnded,
       hox::LinkRetry},
      {LinkState::Registered, LinkEvent::Refusal, LinkState::Lost,
       hox::LinkReportLost | hox::LinkRetry, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(cell(r.from, r.event));
    const hox::LinkStep step = LinkTransition(r.from, r.event);
    EXPECT_EQ(step.next, r.to);
    EXPECT_EQ(step.actions & r.has, r.has);
    EXPECT_EQ(step.actions & r.hasNot, 0u);
  }
}

// The walk of the lost link under an open question: a status update, the drop, the timer, Yes.
TEST(LinkState, ADropUnderTheQuestionIsToldThenRetriedAfterYes) {
  LinkState s = LinkState::Idle;
  unsigned all = 0;
  int reports = 0;
  int asks = 0;
  for (LinkEvent e :
       {LinkEvent::Timer, LinkEvent::Connected, LinkEvent::InUse, LinkEvent::StatusUpdate,
        LinkEvent::Drop, LinkEvent::Timer, LinkEvent::InUse, LinkEvent::Timer, LinkEvent::Yes}) {
    const hox::LinkStep step = LinkTransition(s, e);
    s = step.next;
    all |= step.actions;
    reports += (step.actions & hox::LinkReportLost) ? 1 : 0;
    asks += (step.actions & hox::LinkAsk) ? 1 : 0;
  }
  EXPECT_EQ(s, LinkState::Lost);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(asks, 1);
  EXPECT_FALSE(all & hox::LinkOverride);
  EXPECT_FALSE(all & hox::LinkShowRegistered);
  EXPECT_EQ(LinkTransition(s, LinkEvent::Timer).next, LinkState::Connecting);
}

// Every state is reached from the start, and from every state but the ends the link can come
// back to Registered.
TEST(LinkState, EveryStateIsReachedAndEveryLiveOneRecovers) {
  QSet<int> seen{int(LinkState::Idle)};
  QList<LinkState> todo{LinkState::Idle};
  while (!todo.isEmpty()) {
    const LinkState s = todo.takeFirst();
    for (LinkEvent e : kEvents) {
      const LinkState n = LinkTransition(s, e).next;
      if (!seen.contains(int(n))) {
        seen.insert(int(n));
        todo << n;
      }
    }
  }
  EXPECT_EQ(seen.size(), kStates.size());
  for (LinkState start : kStates) {
    if (ended(start))
      continue;
    SCOPED_TRACE(hox::LinkStateName(start));
    QSet<int> reach{int(start)};
    QList<LinkState> queue{start};
    while (!queue.isEmpty()) {
      const LinkState s = queue.takeFirst();
      for (LinkEvent e : kEvents) {
        if (e == LinkEvent::No || e == LinkEvent::Shutdown || e == LinkEvent::Usurp)
          continue;
        const LinkState n = LinkTransition(s, e).next;
        if (!reach.contains(int(n))) {
          reach.insert(int(n));
          queue << n;
        }
      }
    }
    EXPECT_TRUE(reach.contains(int(LinkState::Registered)));
  }
}

} // namespace
