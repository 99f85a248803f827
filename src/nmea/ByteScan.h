// The word-at-a-time byte search of the framer, for the comma scan.
#pragma once
#include "frame/ByteScan.h"

namespace nmea {
using frame::BytesEqual;
using frame::FirstByte;
using frame::LoadWord;
using frame::ZeroBytes;
}  // namespace nmea
