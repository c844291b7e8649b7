#pragma once

#include <QString>

#include <cstdint>

namespace plat {

// Nearest whole number, halves to the even neighbour (4.5 -> 4, 5.5 -> 6, -2.5 -> -2).
double roundHalfEven(double value);

// roundHalfEven as an int; raises plat::Error 6 "Overflow" when the value is not a number or
// does not fit an int.
int cint(double value);

// roundHalfEven into Int (std::int16_t or std::int32_t); raises plat::Error 6 "Overflow", from
// source, when the value is not a number or does not fit.
template <typename Int> Int roundToInteger(double value, const QString &source = {});

} // namespace plat
