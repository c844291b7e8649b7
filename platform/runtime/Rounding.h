#pragma once

namespace plat {

// Nearest whole number, halves to the even neighbour (4.5 -> 4, 5.5 -> 6, -2.5 -> -2).
double roundHalfEven(double value);

// roundHalfEven as an int; raises plat::Error 6 "Overflow" when the value is not a number or
// does not fit an int.
int cint(double value);

} // namespace plat
