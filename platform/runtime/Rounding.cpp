#include "platform/runtime/Rounding.h"

#include "platform/runtime/Error.h"

#include <climits>
#include <cmath>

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

int cint(double value) {
  const double rounded = roundHalfEven(value);
  if (!std::isfinite(rounded) || rounded < static_cast<double>(INT_MIN) ||
      rounded > static_cast<double>(INT_MAX))
    throw Error(6, QStringLiteral("Overflow"), QStringLiteral("cint"));
  return static_cast<int>(rounded);
}

} // namespace plat
