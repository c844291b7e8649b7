#include "tools/server_sim/HoxCallScript.h"

#include "call_client/link/HoxMessages.h"

#include <QRegularExpression>

namespace sim {

namespace {

bool isNumber(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^\\d+$"));
  return re.match(text).hasMatch();
}

} // namespace

std::optional<QList<HoxCall>> HoxCallScript::parse(const QString &text, QString *error) {
  QList<HoxCall> calls;
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = normalised.split(QLatin1Char('\n'));
  int lineNo = 0;
  for (const QString &raw : lines) {
    ++lineNo;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString word = (blank < 0 ? line : line.left(blank)).toLower();
    const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    auto fail = [&](const QString &why) {
      *error = QStringLiteral("line %1 (%2): %3").arg(lineNo).arg(line, why);
      return std::nullopt;
    };
    if (word == QLatin1String("call")) {
      if (!isNumber(rest))
        return fail(QStringLiteral("call needs an extension number"));
      HoxCall call;
      call.extension = rest;
      calls << call;
      continue;
    }
    if (calls.isEmpty())
      return fail(QStringLiteral("a call must start with 'call <extension>'"));
    HoxCall &call = calls.last();
    if (word == QLatin1String("detail")) {
      if (rest.isEmpty())
        return fail(QStringLiteral("detail needs a text"));
      call.details << rest;
    } else if (word == QLatin1String("callerid")) {
      call.callerId = rest;
    } else if (word == QLatin1String("name")) {
      if (rest.isEmpty())
        return fail(QStringLiteral("name needs a path"));
      call.namePath = rest;
    } else if (word == QLatin1String("answer")) {
      const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      const int instruction = parts.value(0).toInt();
      // "none": the instruction is never answered, and the call never ended.
      const int answer = parts.value(1) == QLatin1String("none") ? 0 : parts.value(1).toInt();
      const bool knownInstruction =
          instruction == hox::msgCAAcceptCall || (instruction >= hox::msgCASendCallVmail &&
                                                  instruction <= hox::msgCASendCallToCommandFile);
      if (parts.size() != 2 || !knownInstruction ||
          (answer != 0 && answer != hox::msgACCallProcessed &&
           answer != hox::msgACInstructionError && answer != hox::msgACCallDropped))
        return fail(QStringLiteral("answer needs an instruction (4500, 4520-4560) and 2060, "
                                   "2050, 2030 or none"));
      call.answers.insert(instruction, answer);
    } else if (word == QLatin1String("delay")) {
      if (!isNumber(rest))
        return fail(QStringLiteral("delay needs milliseconds"));
      call.delayMs = rest.toInt();
    } else if (word == QLatin1String("speak")) {
      if (!isNumber(rest))
        return fail(QStringLiteral("speak needs milliseconds"));
      call.speakMs = rest.toInt();
    } else if (word == QLatin1String("repeat")) {
      if (!isNumber(rest) || rest.toInt() < 1000)
        return fail(QStringLiteral("repeat needs milliseconds, at least 1000"));
      call.repeatMs = rest.toInt();
    } else if (word == QLatin1String("hangup")) {
      const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (parts.isEmpty() || !isNumber(parts.first()) ||
          (parts.size() == 2 && parts.at(1) != QLatin1String("close")) || parts.size() > 2)
        return fail(QStringLiteral("hangup needs milliseconds and optionally 'close'"));
      call.hangupMs = parts.first().toInt();
      call.hangupCloses = parts.size() == 2;
    } else {
      return fail(QStringLiteral("unknown word '%1'").arg(word));
    }
  }
  return calls;
}

} // namespace sim
