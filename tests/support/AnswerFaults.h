#pragma once
// The ways an answer to a change can go wrong, which every program's change matrix crosses with
// its inventory of the commands that change the server. Header-only.

namespace suite::test {

enum class AnswerFault { Lost, Late, ClosedDuringWait, Quit421, AckWithClose, StaleThen421 };

inline constexpr AnswerFault kAnswerFaults[] = {
    AnswerFault::Lost,    AnswerFault::Late,         AnswerFault::ClosedDuringWait,
    AnswerFault::Quit421, AnswerFault::AckWithClose, AnswerFault::StaleThen421};

inline const char *answerFaultName(AnswerFault fault) {
  switch (fault) {
  case AnswerFault::Lost:
    return "answer lost after the server applied it";
  case AnswerFault::Late:
    return "answer after the time-out";
  case AnswerFault::ClosedDuringWait:
    return "window closed during the wait";
  case AnswerFault::Quit421:
    return "421 in answer to QUIT";
  case AnswerFault::AckWithClose:
    return "acknowledgement and close together";
  case AnswerFault::StaleThen421:
    break;
  }
  return "stale answer then 421";
}

} // namespace suite::test
