// A HOX message as a receiver reads it: the bytes of one received text, its id, its fields by
// count and by splitting, its number fields, and the masked form the logs show. Every message
// that can be built reads back as built.
#include "FuzzSupport.h"

#include "call_client/link/HoxMessages.h"
#include "call_client/link/modMisc.h"
#include "platform/net/AnsiText.h"
#include "platform/runtime/Error.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString received = plat::net::fromAnsi(fuzz::bytes(data, size));
  if (plat::net::toAnsi(received) != fuzz::bytes(data, size))
    std::abort();

  QString work = received.trimmed();
  const auto id = hox::ReadMessageId(work);
  const QString afterId = work;
  for (int count = 1; count <= 4; ++count) {
    QString copy = afterId;
    const QStringList fields = hox::ReadFields(copy, count);
    if (fields.size() != count || !copy.isEmpty())
      std::abort();
    for (const QString &field : fields) {
      (void)hox::FieldToInt32(field);
      (void)hox::FieldToInt16(field);
    }
  }
  const QStringList split = hox::SplitFields(afterId);
  (void)hox::MaskedForLog(received);
  if (id) {
    (void)hox::MessageName(*id);
    (void)hox::MessageDirection(*id);
    if (*id >= 0 && !afterId.isEmpty()) {
      // Fields without a separator inside travel as they are.
      try {
        const QString built = hox::BuildMessage(*id, split);
        QString again = built;
        const auto idAgain = hox::ReadMessageId(again);
        if (!idAgain || *idAgain != *id || hox::SplitFields(again) != split)
          std::abort();
      } catch (const plat::Error &) {
      }
    }
  }
  return 0;
}
