// A directory listing as the FTP control reads it: each line in the full and the name form,
// and the time texts of the full form.
#include "FuzzSupport.h"

#include "platform/net/FtpListing.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
  const QString listing = fuzz::text(data, size);
  for (const QString &line : listing.split(QLatin1Char('\n'))) {
    QString l = line;
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
    if (const auto entry = plat::net::parseListLine(l)) {
      (void)plat::net::parseListingTime(entry->FileTime, now);
    }
    (void)plat::net::parseNameLine(l);
    (void)plat::net::parseListingTime(l, now);
  }
  return 0;
}
