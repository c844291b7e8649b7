#include "platform/db/Criteria.h"

#include "platform/db/ConnectionImpl.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

namespace plat::db::detail {

namespace {

struct Token {
  enum class Type { Ident, Text, Number, Op, LParen, RParen, Comma, End };
  Type type = Type::End;
  QString text;
  double number = 0;
};

class Lexer {
public:
  Lexer(const QString &text, QString source) : m_text(text), m_source(std::move(source)) {}

  Token next() {
    while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
      ++m_pos;
    Token token;
    if (m_pos >= m_text.size())
      return token;
    const QChar c = m_text.at(m_pos);
    if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
      ++m_pos;
      token.type = c == QLatin1Char('(')   ? Token::Type::LParen
                   : c == QLatin1Char(')') ? Token::Type::RParen
                                           : Token::Type::Comma;
      return token;
    }
    if (c == QLatin1Char('[')) {
      const auto end = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
      if (end < 0)
        fail();
      token.type = Token::Type::Ident;
      token.text = m_text.mid(m_pos + 1, end - m_pos - 1);
      m_pos = end + 1;
      return token;
    }
    if (c == QLatin1Char('\'')) {
      token.type = Token::Type::Text;
      ++m_pos;
      for (;;) {
        if (m_pos >= m_text.size())
          fail();
        if (m_text.at(m_pos) == QLatin1Char('\'')) {
          if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('\'')) {
            token.text += QLatin1Char('\'');
            m_pos += 2;
            continue;
          }
          ++m_pos;
          break;
        }
        token.text += m_text.at(m_pos++);
      }
      return token;
    }
    if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) &&
                        m_pos + 1 < m_text.size() && m_text.at(m_pos + 1).isDigit())) {
      qsizetype end = m_pos + 1;
      while (end < m_text.size() &&
             (m_text.at(end).isDigit() || m_text.at(end) == QLatin1Char('.')))
        ++end;
      bool ok = false;
      token.type = Token::Type::Number;
      token.number = m_text.mid(m_pos, end - m_pos).toDouble(&ok);
      if (!ok)
        fail();
      m_pos = end;
      return token;
    }
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=')) {
      token.type = Token::Type::Op;
      token.text = c;
      ++m_pos;
      if (m_pos < m_text.size() && c != QLatin1Char('=') &&
          (m_text.at(m_pos) == QLatin1Char('=') ||
           (c == QLatin1Char('<') && m_text.at(m_pos) == QLatin1Char('>'))))
        token.text += m_text.at(m_pos++);
      return token;
    }
    if (c.isLetter() || c == QLatin1Char('_')) {
      qsizetype end = m_pos + 1;
      while (end < m_text.size() &&
             (m_text.at(end).isLetterOrNumber() || m_text.at(end) == QLatin1Char('_')))
        ++end;
      token.type = Token::Type::Ident;
      token.text = m_text.mid(m_pos, end - m_pos);
      m_pos = end;
      return token;
    }
    fail();
  }

  [[noreturn]] void fail() const { raise(errc::BadArguments, m_source); }

private:
  const QString &m_text;
  QString m_source;
  qsizetype m_pos = 0;
};

bool isKeyword(const Token &token, const char *word) {
  return token.type == Token::Type::Ident &&
         token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

int fieldOrRaise(const QString &name, const FieldLookup &lookup, const QString &source) {
  const int index = lookup(name);
  if (index < 0)
    raise(errc::ItemNotFound, source);
  return index;
}

bool isNumeric(const QVariant &value) {
  return isNumericValue(value);
}

bool isIntegral(const QVariant &value) {
  return isNumeric(value) && value.typeId() != QMetaType::Double &&
         value.typeId() != QMetaType::Float;
}

template <typename T> int threeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

class FilterParser {
public:
  FilterParser(const QString &text, const FieldLookup &lookup)
      : m_lexer(text, QStringLiteral("Recordset.Filter")), m_lookup(lookup) {
    m_token = m_lexer.next();
  }

  FilterNode parse() {
    FilterNode node = parseOr();
    if (m_token.type != Token::Type::End)
      m_lexer.fail();
    return node;
  }

private:
  void advance() { m_token = m_lexer.next(); }

  FilterNode parseOr() {
    FilterNode left = parseAnd();
    if (!isKeyword(m_token, "OR"))
      return left;
    FilterNode node;
    node.kind = FilterNode::Kind::Or;
    node.children.push_back(std::move(left));
    while (isKeyword(m_token, "OR")) {
      advance();
      node.children.push_back(parseAnd());
    }
    return node;
  }

  FilterNode parseAnd() {
    FilterNode left = parseTerm();
    if (!isKeyword(m_token, "AND"))
      return left;
    FilterNode node;
    node.kind = FilterNode::Kind::And;
    node.children.push_back(std::move(left));
    while (isKeyword(m_token, "AND")) {
      advance();
      node.children.push_back(parseTerm());
    }
    return node;
  }

  FilterNode parseTerm() {
    if (m_token.type == Token::Type::LParen) {
      advance();
      FilterNode inner = parseOr();
      if (m_token.type != Token::Type::RParen)
        m_lexer.fail();
      advance();
      return inner;
    }
    if (m_token.type != Token::Type::Ident)
      m_lexer.fail();
    FilterNode node;
    node.field = fieldOrRaise(m_token.text, m_lookup, QStringLiteral("Recordset.Filter"));
    advance();
    if (isKeyword(m_token, "LIKE")) {
      advance();
      if (m_token.type != Token::Type::Text)
        m_lexer.fail();
      node.kind = FilterNode::Kind::Like;
      node.pattern = likePattern(m_token.text);
      advance();
      return node;
    }
    if (isKeyword(m_token, "IS")) {
      advance();
      node.op = FilterNode::Op::Eq;
      if (isKeyword(m_token, "NOT")) {
        node.op = FilterNode::Op::Ne;
        advance();
      }
      if (!isKeyword(m_token, "NULL"))
        m_lexer.fail();
      advance();
      return node;
    }
    if (m_token.type != Token::Type::Op)
      m_lexer.fail();
    node.op = m_token.text == QLatin1String("=")    ? FilterNode::Op::Eq
              : m_token.text == QLatin1String("<>") ? FilterNode::Op::Ne
              : m_token.text == QLatin1String("<")  ? FilterNode::Op::Lt
              : m_token.text == QLatin1String("<=") ? FilterNode::Op::Le
              : m_token.text == QLatin1String(">")  ? FilterNode::Op::Gt
                                                    : FilterNode::Op::Ge;
    advance();
    if (m_token.type == Token::Type::Text)
      node.literal = m_token.text;
    else if (m_token.type == Token::Type::Number)
      node.literal = m_token.number;
    else if (!isKeyword(m_token, "NULL"))
      m_lexer.fail();
    advance();
    return node;
  }

  static QRegularExpression likePattern(const QString &pattern) {
    QString regex = QStringLiteral("^");
    for (const QChar c : pattern) {
      if (c == QLatin1Char('*') || c == QLatin1Char('%'))
        regex += QStringLiteral(".*");
      else
        regex += QRegularExpression::escape(QString(c));
    }
    regex += QLatin1Char('$');
    return QRegularExpression(regex, QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
  }

  Lexer m_lexer;
  const FieldLookup &m_lookup;
  Token m_token;
};

// Compares a stored value with a filter literal; numbers by value where both read as numbers.
int compareWithLiteral(const QVariant &value, const QVariant &literal) {
  bool valueIsNumber = isNumeric(value);
  bool literalIsNumber = literal.typeId() == QMetaType::Double;
  double valueNumber = 0;
  double literalNumber = 0;
  if (valueIsNumber || literalIsNumber) {
    bool ok1 = true;
    bool ok2 = true;
    valueNumber = valueIsNumber ? value.toDouble() : value.toString().trimmed().toDouble(&ok1);
    literalNumber =
        literalIsNumber ? literal.toDouble() : literal.toString().trimmed().toDouble(&ok2);
    if (ok1 && ok2)
      return threeWay(valueNumber, literalNumber);
  }
  return QString::compare(value.toString(), literal.toString(), Qt::CaseInsensitive);
}

} // namespace

std::vector<SortKey> parseSort(const QString &text, const FieldLookup &lookup) {
  const QString source = QStringLiteral("Recordset.Sort");
  std::vector<SortKey> keys;
  if (text.trimmed().isEmpty())
    return keys;
  Lexer lexer(text, source);
  Token token = lexer.next();
  for (;;) {
    if (token.type != Token::Type::Ident)
      lexer.fail();
    SortKey key;
    key.field = fieldOrRaise(token.text, lookup, source);
    token = lexer.next();
    if (isKeyword(token, "ASC") || isKeyword(token, "DESC")) {
      key.descending = isKeyword(token, "DESC");
      token = lexer.next();
    }
    keys.push_back(key);
    if (token.type == Token::Type::End)
      return keys;
    if (token.type != Token::Type::Comma)
      lexer.fail();
    token = lexer.next();
  }
}

int compareValues(const QVariant &a, const QVariant &b) {
  if (!a.isValid() || !b.isValid())
    return threeWay(a.isValid(), b.isValid());
  if (isNumeric(a) && isNumeric(b)) {
    if (isIntegral(a) && isIntegral(b))
      return threeWay(a.toLongLong(), b.toLongLong());
    return threeWay(a.toDouble(), b.toDouble());
  }
  return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

bool FilterNode::matches(const std::vector<QVariant> &values) const {
  switch (kind) {
  case Kind::And:
    for (const FilterNode &child : children)
      if (!child.matches(values))
        return false;
    return true;
  case Kind::Or:
    for (const FilterNode &child : children)
      if (child.matches(values))
        return true;
    return false;
  case Kind::Like: {
    const QVariant &value = values[static_cast<size_t>(field)];
    return value.isValid() && pattern.match(value.toString()).hasMatch();
  }
  case Kind::Compare:
    break;
  }
  const QVariant &value = values[static_cast<size_t>(field)];
  if (!literal.isValid())
    return op == Op::Eq ? !value.isValid() : (op == Op::Ne && value.isValid());
  if (!value.isValid())
    return false;
  const int order = compareWithLiteral(value, literal);
  switch (op) {
  case Op::Eq:
    return order == 0;
  case Op::Ne:
    return order != 0;
  case Op::Lt:
    return order < 0;
  case Op::Le:
    return order <= 0;
  case Op::Gt:
    return order > 0;
  case Op::Ge:
    return order >= 0;
  }
  return false;
}

FilterNode parseFilter(const QString &text, const FieldLookup &lookup) {
  return FilterParser(text, lookup).parse();
}

} // namespace plat::db::detail

namespace plat::db {

bool isNumericValue(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Bool:
    return true;
  default:
    return false;
  }
}

} // namespace plat::db
