/*
 * Converts between QString and text stored as one byte per character: bytes below 0x80 and from
 * 0xA0 to 0xFF stand for the same code point, and bytes 0x80 to 0x9F go through kHigh. ansiByte is
 * the per-character lookup that toAnsi and toAnsiLossy share, and fromAnsi is its inverse.
 */
#include "platform/net/AnsiText.h"

namespace plat::net {

namespace {

// 0x80 to 0x9F; 0 marks the bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

int ansiByte(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
    return int(u);
  // A code point in this range whose slot is defined gets -1, since its byte would read back as
  // the table's character instead.
  if (u >= 0x80 && u <= 0x9F)
    return kHigh[u - 0x80] == 0 ? int(u) : -1; // undefined bytes map onto themselves
  // Here u is at least 0x100, so zero slots never match.
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u)
      return 0x80 + i;
  }
  return -1;
}

std::optional<QByteArray> toAnsi(const QString &text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const int b = ansiByte(c);
    // One unmappable character drops the whole result; no partial bytes are returned.
    if (b < 0)
      return std::nullopt;
    out.append(char(b));
  }
  return out;
}

QByteArray toAnsiLossy(const QString &text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const int b = ansiByte(c);
    out.append(b < 0 ? '?' : char(b));
  }
  return out;
}

QString fromAnsi(const QByteArray &bytes) {
  QString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Undefined slots take the else branch and become the control character of the same number, so
    // ansiByte gives the byte back.
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
      out.append(QChar(kHigh[b - 0x80]));
    else
      out.append(QChar(char16_t(b)));
  }
  return out;
}

} // namespace plat::net
