// Makes the source an address names: one table, one maker per kind. A new
// kind of source is a class deriving from ByteSource and a row here.
#pragma once
#include <memory>
#include <string>

#include "source/Address.h"
#include "source/ByteSource.h"

namespace source {

// The source for address, not yet opened; nullptr with error when the kind
// cannot be read (a COM name that maps to no device, a kind not built).
// baud: the serial line's rate, and the pace of a recording without times.
std::unique_ptr<ByteSource> MakeSource(const Address& address, int baud, std::string& error);

// For a caller that may wait (a command line tool before its run): sleeps
// until the source's opening has ended; true when it is open, false with
// its Error() when it could not be opened.
bool WaitOpened(ByteSource& source);

}  // namespace source
