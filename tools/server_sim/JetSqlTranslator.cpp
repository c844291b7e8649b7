#include "tools/server_sim/JetSqlTranslator.h"

namespace sim {

JetSqlTranslator::Result JetSqlTranslator::translate(const QString &jet) {
  Result r;
  r.ok = true;
  r.sql = jet;
  return r;
}

} // namespace sim
