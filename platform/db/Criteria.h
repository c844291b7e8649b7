#pragma once

// Internal to the data layer: the Sort and Filter texts of a recordset, parsed once and then
// applied to rows held in memory.

#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace plat::db::detail {

using FieldLookup = std::function<int(const QString &)>; // -1 when there is no such field

struct SortKey {
  int field = 0;
  bool descending = false;
};

// "col [ASC|DESC], ..." -> keys; throws plat::Error (3265 unknown field, 3001 bad text).
std::vector<SortKey> parseSort(const QString &text, const FieldLookup &lookup);

// Order of two values as the recordset sorts them: Null first, numbers by value, texts
// without regard to case.
int compareValues(const QVariant &a, const QVariant &b);

struct FilterNode {
  enum class Kind { And, Or, Compare, Like };
  enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
  Kind kind = Kind::Compare;
  std::vector<FilterNode> children;
  int field = -1;
  Op op = Op::Eq;
  QVariant literal; // invalid for Null
  QRegularExpression pattern;

  bool matches(const std::vector<QVariant> &values) const;
};

// "col = 'x' AND (col2 LIKE 'a*' OR col3 >= 5)", "col = Null"; throws plat::Error.
FilterNode parseFilter(const QString &text, const FieldLookup &lookup);

} // namespace plat::db::detail
