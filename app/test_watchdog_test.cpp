/*
 * Calls InstallTestWatchdog while globals are initialised, before the tests run.
 */
#include "platform/test_watchdog.h"

namespace
{
const bool g_watchdog = platform::testing::InstallTestWatchdog();
} // namespace
