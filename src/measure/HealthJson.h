// Link health as one compact JSON object, written straight into a string:
// fixora-replay's "health" (on every line with --each, so it allocates
// nothing beyond the output) and the "health" of fixora-check's report.
#pragma once
#include <string>

#include "measure/LinkHealth.h"

namespace measure {

// Appends the object; names are read as UTF-8, a byte that does not fit is
// written as U+FFFD, control characters are escaped.
void AppendHealthJson(std::string& out, const LinkHealthSnapshot& health);

}  // namespace measure
