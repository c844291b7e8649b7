// Dates and times as typed or stored, and the date and number patterns: input text, a NUL,
// then a pattern.
#include "FuzzSupport.h"

#include "platform/runtime/Format.h"

#include <cmath>
#include <cstring>

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto [first, second] = fuzz::splitAtNul(data, size);
  const QString typed = QString::fromUtf8(first);
  const QString pattern = QString::fromUtf8(second);
  if (const auto date = plat::parseDateTime(typed)) {
    (void)plat::formatDate(*date, pattern);
    (void)date->toDateTime();
    // What was read is written and read back as the same date and time.
    const QString written = plat::formatDate(*date, QStringLiteral("m/d/yyyy hh:nn:ss"));
    const auto again = plat::parseDateTime(written);
    if (!date->isZero() && date->date().isValid() && (!again || *again != *date))
      std::abort();
  }
  // The pattern also against a few fixed values, and the first bytes as a raw double.
  (void)plat::formatDate(plat::OleDate(45000.5), pattern);
  (void)plat::formatNumber(22.05, pattern);
  (void)plat::formatNumber(-1234567.125, pattern);
  if (first.size() >= 8) {
    double value;
    std::memcpy(&value, first.constData(), sizeof value);
    (void)plat::formatNumber(value, pattern);
    (void)plat::formatDate(plat::OleDate(value), pattern);
  }
  return 0;
}
