// neighborPresence: whether a neighbour counts as online, from its last-seen
// stamp ("YYYY-MM-DD hh:mm:ss", local time) and the time now: seen today and
// less than 10 s ago. A stamp later than now counts (clocks of peers drift,
// and a row written a moment after "now" was read is still fresh). The data
// service's peer count and the send screen's Wi-Fi icon both ask it.
// Pure functions, any thread.
#pragma once

#include <string>

namespace neighborPresence {

constexpr int kOnlineSeconds = 10;

// False when either text does not parse as a date and time.
bool isOnline(const std::string& now, const std::string& stamp);

} // namespace neighborPresence
