// The epoch the benchmarks feed: one second of a receiver with twelve
// satellites in view (bu353s4.log of tests/data/corpus): GGA, GSA, three
// GSV, RMC, and GLL and VTG, which are listed but not decoded.
#pragma once

namespace bench {

inline constexpr const char* kEpoch[] = {
    "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D",
    "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33",
    "$GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B",
    "$GPGSV,3,2,12,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*7C",
    "$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*73",
    "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D",
    "$GPGLL,3747.0873,S,17518.8938,E,030719.000,A,A*43",
    "$GPVTG,181.39,T,,M,0.69,N,1.3,K,A*02",
};
inline constexpr int kEpochLines = sizeof kEpoch / sizeof kEpoch[0];
inline constexpr int kDecodedPerEpoch = 6;

}  // namespace bench
