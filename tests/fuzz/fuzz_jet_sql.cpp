// The simulator's translation of the Jet statements its clients send, with and without the
// table definitions of local databases.
#include "FuzzSupport.h"

#include "tools/server_sim/JetSqlTranslator.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString jet = fuzz::text(data, size);
  QList<sim::JetSqlTranslator::Token> tokens;
  QString error;
  (void)sim::JetSqlTranslator::tokenize(jet, &tokens, &error);
  (void)sim::JetSqlTranslator::translate(jet);
  sim::JetSqlTranslator::Options definitions;
  definitions.allowDefinitions = true;
  (void)sim::JetSqlTranslator::translate(jet, definitions);
  return 0;
}
