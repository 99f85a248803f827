// The rules by which the decoders read numbers out of sentence fields. Each
// reads the text [begin, end) in place, never past end, without allocating,
// and the same whatever the locale.
#pragma once

namespace nmea {

// Integer fields (counts, PRN, elevation, azimuth, SNR, time, date): leading
// blanks, an optional sign, then digits up to the first other character.
// No digits read as 0; values beyond the range of long saturate.
long ReadInteger(const char* begin, const char* end);

// Decimal fields (altitude, DOP, position, speed, course, variation): leading
// blanks, an optional sign, an integer part, then optionally a point and any
// number of decimals, read as the nearest double. No digits read as 0, and a
// zero is always +0.
double ReadDecimal(const char* begin, const char* end);

// A position as sent, ddmm.mmmm or dddmm.mmmm read as one number, in decimal
// degrees cut towards zero to six decimals. Computed in extended precision,
// so 2447.1234 gives 24.785389.
double DegreesFromRaw(double raw);

double KnotsToKmh(double knots);

// Course minus variation, brought above 0 by adding 360 once.
double MagneticCourse(double course, double variation);

}  // namespace nmea
