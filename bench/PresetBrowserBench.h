#pragma once

#include "BenchSupport.h"

namespace bench
{
/** Table 8, the preset browser with many presets: its layout, refill and choices on the message thread.
    Prints the table. */
void presetBrowserTable (const Options& options);
} // namespace bench
