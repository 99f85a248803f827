// Edition flags: which receiver command sets a build speaks. Fixed when the
// program is built (CMake option FIXORA_EDITION); each flag is 0 or 1.
#pragma once
#include <cstdint>

#ifndef FIXORA_EDITION_BINARY
#define FIXORA_EDITION_BINARY 0
#endif
#ifndef FIXORA_EDITION_NEMERIX
#define FIXORA_EDITION_NEMERIX 0
#endif
#ifndef FIXORA_EDITION_SIRF
#define FIXORA_EDITION_SIRF 1
#endif

inline constexpr uint8_t EditionBinary = FIXORA_EDITION_BINARY;
inline constexpr uint8_t EditionNemerix = FIXORA_EDITION_NEMERIX;
inline constexpr uint8_t EditionSirf = FIXORA_EDITION_SIRF;

// The flags as one value, so that tests can run any combination.
struct EditionFlags {
  uint8_t binary = EditionBinary;
  uint8_t nemerix = EditionNemerix;
  uint8_t sirf = EditionSirf;
};

inline constexpr EditionFlags BuildEdition{};
inline constexpr EditionFlags BinaryEdition{1, 0, 0};
inline constexpr EditionFlags NemerixEdition{0, 1, 0};
inline constexpr EditionFlags SirfEdition{0, 0, 1};
