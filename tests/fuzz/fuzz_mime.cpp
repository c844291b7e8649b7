// A received MIME message parsed as the mail reader and the player parse it.
#include "FuzzSupport.h"

#include "platform/mail/Mime.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QString error;
  const auto message = plat::mail::parseMessage(fuzz::bytes(data, size), &error);
  if (message) {
    (void)message->header(QStringLiteral("From"));
    (void)message->hasHeader(QStringLiteral("Content-Type"));
    for (const plat::mail::MimePart &part : message->parts)
      (void)part.content.size();
  } else if (error.isEmpty()) {
    std::abort(); // a refusal says why
  }
  return 0;
}
