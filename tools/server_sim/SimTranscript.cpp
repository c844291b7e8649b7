#include "tools/server_sim/SimTranscript.h"

#include "tools/server_sim/JetSqlTranslator.h"

#include <QMutexLocker>

#include <cstdio>

namespace sim {

namespace {

using Token = JetSqlTranslator::Token;
using Kind = Token::Kind;

const QString kHidden = QStringLiteral("****");

bool isPasswordColumn(const Token &t) {
  return (t.kind == Kind::Word || t.kind == Kind::Bracketed) &&
         t.value.endsWith(QLatin1String("password"), Qt::CaseInsensitive);
}

bool isLiteral(const Token &t) {
  return t.kind == Kind::Text || t.kind == Kind::Number || t.kind == Kind::Date;
}

bool isWord(const Token &t, const char *word) {
  return t.kind == Kind::Word && t.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token &t, const char *symbol) {
  return t.kind == Kind::Symbol && t.text == QLatin1String(symbol);
}

// Words that end an expression.
bool endsExpression(const Token &t) {
  static const char *const words[] = {"AND",    "OR",    "WHERE", "FROM",   "ORDER",  "GROUP",
                                      "HAVING", "UNION", "ON",    "JOIN",   "INNER",  "LEFT",
                                      "RIGHT",  "SET",   "INTO",  "VALUES", "SELECT", "AS"};
  if (t.kind != Kind::Word)
    return false;
  for (const char *w : words) {
    if (isWord(t, w))
      return true;
  }
  return false;
}

// Hides the passwords of one statement, working on its tokens: values assigned to or compared
// with a column whose name ends in "password", values given for such a column in an INSERT, and
// expressions named as such a column. Each hidden literal is added to secrets.
class StatementMask {
public:
  explicit StatementMask(QList<Token> tokens) : m_tokens(std::move(tokens)) {
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
      if (m_tokens.at(i).kind != Kind::Space)
        m_sig.append(i);
    }
    m_hide = QList<bool>(m_tokens.size(), false);
  }

  QString apply(QStringList *secrets) {
    for (qsizetype k = 0; k < m_sig.size(); ++k) {
      if (isPasswordColumn(at(k)))
        hideAround(k);
    }
    hideInsertValues();
    QString out;
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
      const Token &t = m_tokens.at(i);
      if (!m_hide.at(i)) {
        out += t.text;
        continue;
      }
      secrets->append(t.kind == Kind::Text ? t.value : t.text);
      out += t.kind == Kind::Text ? t.text.at(0) + kHidden + t.text.at(0) : kHidden;
    }
    return out;
  }

private:
  const Token &at(qsizetype k) const { return m_tokens.at(m_sig.at(k)); }
  qsizetype count() const { return m_sig.size(); }

  bool isOperator(qsizetype k) const {
    const Token &t = at(k);
    if (t.kind == Kind::Symbol) {
      static const char *const ops[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
      for (const char *op : ops) {
        if (isSymbol(t, op))
          return true;
      }
      return false;
    }
    return isWord(t, "LIKE") || isWord(t, "IN") || isWord(t, "BETWEEN");
  }

  // Hides the literals of the expression that starts at k and runs forwards (step 1) or
  // backwards (step -1) to a comma, an unmatched parenthesis or a word that ends it.
  void hideExpression(qsizetype k, int step, bool between = false) {
    int depth = 0;
    for (; k >= 0 && k < count(); k += step) {
      const Token &t = at(k);
      const bool opens = isSymbol(t, step > 0 ? "(" : ")");
      const bool closes = isSymbol(t, step > 0 ? ")" : "(");
      if (opens) {
        ++depth;
      } else if (closes) {
        if (depth == 0)
          return;
        --depth;
      } else if (depth == 0 && (isSymbol(t, ",") || endsExpression(t))) {
        // "BETWEEN a AND b": the first AND belongs to the expression.
        if (between && isWord(t, "AND")) {
          between = false;
          continue;
        }
        return;
      }
      if (isLiteral(t))
        m_hide[m_sig.at(k)] = true;
    }
  }

  void hideAround(qsizetype k) {
    // Forwards: "PASSWORD = 'x'", "PASSWORD NOT IN ('x', 'y')".
    qsizetype next = k + 1;
    if (next < count() && isWord(at(next), "NOT"))
      ++next;
    if (next < count() && isOperator(next))
      hideExpression(next + 1, 1, isWord(at(next), "BETWEEN"));
    // Backwards, past a qualifying table name: "'x' = t.PASSWORD", "'x' AS PASSWORD".
    qsizetype prev = k - 1;
    if (prev >= 1 && isSymbol(at(prev), "."))
      prev -= 2;
    if (prev >= 0 && (isOperator(prev) || isWord(at(prev), "AS")))
      hideExpression(prev - 1, -1);
  }

  // The top-level items of the parenthesised list that opens at k; end is set past its ')'.
  QList<QPair<qsizetype, qsizetype>> listItems(qsizetype k, qsizetype *end) const {
    QList<QPair<qsizetype, qsizetype>> items;
    int depth = 0;
    qsizetype start = k + 1;
    for (qsizetype j = k + 1; j < count(); ++j) {
      if (isSymbol(at(j), "(")) {
        ++depth;
      } else if (isSymbol(at(j), ")")) {
        if (depth-- == 0) {
          items.append({start, j});
          *end = j + 1;
          return items;
        }
      } else if (depth == 0 && isSymbol(at(j), ",")) {
        items.append({start, j});
        start = j + 1;
      }
    }
    items.append({start, count()});
    *end = count();
    return items;
  }

  void hideRange(qsizetype from, qsizetype to) {
    for (qsizetype j = from; j < to; ++j) {
      if (isLiteral(at(j)))
        m_hide[m_sig.at(j)] = true;
    }
  }

  // "INSERT INTO t (a, PASSWORD) VALUES ('1', 'x')" and "... SELECT '1', 'x' FROM ...". The
  // values of an INSERT that names no columns are all hidden, as any of them may be one.
  void hideInsertValues() {
    qsizetype k = 0;
    while (k < count() && !isWord(at(k), "INSERT"))
      ++k;
    while (k < count() && !isSymbol(at(k), "(") && !isWord(at(k), "VALUES") &&
           !isWord(at(k), "SELECT"))
      ++k;
    if (k >= count())
      return;
    QList<bool> secret;
    bool named = false;
    if (isSymbol(at(k), "(")) {
      named = true;
      qsizetype end = 0;
      for (const auto &item : listItems(k, &end)) {
        bool isPassword = false;
        for (qsizetype j = item.first; j < item.second; ++j)
          isPassword = isPassword || isPasswordColumn(at(j));
        secret.append(isPassword);
      }
      k = end;
    }
    if (named && !secret.contains(true))
      return;
    if (k < count() && isWord(at(k), "VALUES") && k + 1 < count() && isSymbol(at(k + 1), "(")) {
      qsizetype end = 0;
      const auto items = listItems(k + 1, &end);
      for (qsizetype n = 0; n < items.size(); ++n) {
        if (!named || secret.value(n, true))
          hideRange(items.at(n).first, items.at(n).second);
      }
    } else if (k < count() && isWord(at(k), "SELECT")) {
      qsizetype from = k + 1;
      while (from < count() && (isWord(at(from), "DISTINCT") || isWord(at(from), "TOP") ||
                                (from > k + 1 && isWord(at(from - 1), "TOP"))))
        ++from;
      qsizetype end = from;
      int depth = 0;
      while (end < count() && !(depth == 0 && isWord(at(end), "FROM"))) {
        depth += isSymbol(at(end), "(") ? 1 : isSymbol(at(end), ")") ? -1 : 0;
        ++end;
      }
      // The select list read as a parenthesised list that ends at FROM.
      qsizetype n = 0;
      qsizetype start = from;
      depth = 0;
      for (qsizetype j = from; j <= end; ++j) {
        const bool last = j == end;
        if (!last && isSymbol(at(j), "("))
          ++depth;
        else if (!last && isSymbol(at(j), ")"))
          --depth;
        if (last || (depth == 0 && isSymbol(at(j), ","))) {
          if (!named || secret.value(n, true))
            hideRange(start, j);
          ++n;
          start = j + 1;
        }
      }
    } else if (!named) {
      hideRange(k, count());
    }
  }

  QList<Token> m_tokens;
  QList<qsizetype> m_sig; // indices of the tokens that are not blanks
  QList<bool> m_hide;
};

// Passwords never reach the transcript or the console. Returns the line as it may be shown and
// adds what was hidden to secrets.
QString masked(const QString &text, QStringList *secrets) {
  if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive)) {
    secrets->append(text.mid(5));
    return QStringLiteral("PASS ****");
  }
  if (!text.startsWith(QLatin1String("DCMD "), Qt::CaseInsensitive))
    return text;
  QList<Token> tokens;
  QString error;
  if (JetSqlTranslator::tokenize(text, &tokens, &error))
    return StatementMask(tokens).apply(secrets);
  // A statement that cannot be read is shown only up to a password column.
  const qsizetype at = text.indexOf(QLatin1String("password"), 0, Qt::CaseInsensitive);
  return at < 0 ? text : text.left(at + 8) + QLatin1Char(' ') + kHidden;
}

} // namespace

void SimTranscript::add(const QString &service, int connection, TranscriptLine::Direction direction,
                        const QString &text) {
  QMutexLocker lock(&m_mutex);
  QString shown;
  const auto key = qMakePair(service, connection);
  if (direction == TranscriptLine::Direction::Received) {
    QStringList secrets;
    shown = masked(text, &secrets);
    secrets.removeAll(QString());
    if (secrets.isEmpty())
      m_secrets.remove(key);
    else
      m_secrets.insert(key, secrets);
  } else {
    // An error reply may quote the statement it refuses ("near 'x'"); success replies do not.
    shown = text;
    if (!text.startsWith(QLatin1Char('2'))) {
      for (const QString &secret : m_secrets.value(key))
        shown.replace(secret, kHidden);
    }
  }
  m_lines.append({service, connection, direction, shown});
  if (m_echo) {
    const char *arrow = direction == TranscriptLine::Direction::Received ? "C>" : "S>";
    std::fprintf(stderr, "[%s %d] %s %s\n", qPrintable(service), connection, arrow,
                 qPrintable(shown));
  }
}

QList<TranscriptLine> SimTranscript::lines() const {
  QMutexLocker lock(&m_mutex);
  return m_lines;
}

QStringList SimTranscript::formatted() const {
  QMutexLocker lock(&m_mutex);
  QStringList out;
  out.reserve(m_lines.size());
  for (const auto &line : m_lines) {
    const QLatin1String arrow(line.direction == TranscriptLine::Direction::Received ? "C> "
                                                                                    : "S> ");
    out.append(arrow + line.text);
  }
  return out;
}

QStringList SimTranscript::received(const QString &service) const {
  QMutexLocker lock(&m_mutex);
  QStringList out;
  for (const auto &line : m_lines) {
    if (line.service == service && line.direction == TranscriptLine::Direction::Received)
      out.append(line.text);
  }
  return out;
}

void SimTranscript::clear() {
  QMutexLocker lock(&m_mutex);
  m_lines.clear();
  m_secrets.clear();
}

void SimTranscript::setEcho(bool echo) {
  QMutexLocker lock(&m_mutex);
  m_echo = echo;
}

} // namespace sim
