#pragma once
// A float result's text is printf "%f" of the double with trailing zeros and a trailing point
// removed, and its numeric value is what strtod reads back from that text. Both follow from the
// double rounded to six decimals, so for ordinary magnitudes they are computed here without
// printing or parsing: the value kept between operations is the double read back, and the text is
// written only when someone asks for it.
//
// The exact method covers |x| <= 2^33 (8,589,934,592). There a double `d` read back from a six-
// decimal text is within half a millionth of it, so sixDecimalValue(d) == d and writing `d` gives
// the same text as writing the double it came from. Beyond that bound, and for inf and nan, callers
// use the printf and strtod path.
#include <cstddef>
#include <string>

namespace zivorev {

// Largest magnitude the exact method accepts.
inline constexpr double sixDecimalLimit = 8589934592.0; // 2^33

// Room for the longest text writeSixDecimal produces ("-8589934591.999999" is 18 bytes).
inline constexpr size_t sixDecimalBufferSize = 24;

// The double that strtod gives for formatNumber(x), bit for bit, negative zero included. False
// (leaving `out` alone) when |x| > sixDecimalLimit or x is inf or nan.
bool sixDecimalValue(double x, double& out) noexcept;

// Writes the bytes of formatNumber(x) into `buf`, without a terminating NUL, and returns their
// count; returns 0 and writes nothing when the exact method does not apply.
size_t writeSixDecimal(double x, char (&buf)[sixDecimalBufferSize]) noexcept;

// formatNumber(x): the fast writer where it applies, printf otherwise.
std::string sixDecimalText(double x);

// formatNumber(x) by printf "%f", then trailing zeros and a trailing point removed: the reference
// the fast methods are held to.
std::string printedSixDecimal(double x);

} // namespace zivorev
