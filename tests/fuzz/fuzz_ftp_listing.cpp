// A directory listing as the FTP control reads what came over the data connection: split at
// each line feed, each piece read as UTF-8 and parsed in the full and the name form; and the
// time texts of the full form.
#include "FuzzSupport.h"

#include "platform/net/FtpListing.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
  for (const QByteArray &raw : fuzz::bytes(data, size).split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (const auto entry = plat::net::parseListLine(line))
      (void)plat::net::parseListingTime(entry->FileTime, now);
    (void)plat::net::parseNameLine(line);
    (void)plat::net::parseListingTime(line, now);
  }
  return 0;
}
