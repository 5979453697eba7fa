// The address-family check the LAN discovery asks before it opens its socket
// or starts a pass of pings: answered at once from a cached flag, refreshed by
// a detached thread so that the main loop never waits for the adapter query.
// Any thread may call these; the state is process-wide and atomic.
#pragma once

namespace NSUI {

// The result of the last finished check: whether the local address list
// holds an IPv6-style address (a ":"). False until a check has finished. A
// call starts a check on a detached thread when none runs and at least
// 60,000,000 s (low 32 bits of the time) passed since the last start, so the
// first call of a run starts the only check of that run.
bool hasIPv6Address();

// The same check under the name the discovery and the DICOM services use.
bool isNetworkAvailable();

// Whether a check thread is running now.
bool isAddressFamilyCheckRunning();

} // namespace NSUI
