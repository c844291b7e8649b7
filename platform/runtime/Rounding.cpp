#include "platform/runtime/Rounding.h"

#include "platform/runtime/Error.h"

#include <cmath>
#include <limits>

namespace plat {

double roundHalfEven(double value) {
  if (!std::isfinite(value))
    return value;
  const double floorValue = std::floor(value);
  const double diff = value - floorValue;
  if (diff < 0.5)
    return floorValue;
  if (diff > 0.5)
    return floorValue + 1.0;
  return std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
}

template <typename Int> Int roundToInteger(double value, const QString &source) {
  const double rounded = roundHalfEven(value);
  if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    throw Error(6, QStringLiteral("Overflow"), source);
  return static_cast<Int>(rounded);
}

template std::int16_t roundToInteger<std::int16_t>(double, const QString &);
template std::int32_t roundToInteger<std::int32_t>(double, const QString &);

int cint(double value) {
  return roundToInteger<std::int32_t>(value, QStringLiteral("cint"));
}

} // namespace plat
