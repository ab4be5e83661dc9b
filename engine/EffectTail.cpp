#include "engine/EffectTail.h"

#include "engine/convolution/ImpulseResponseBank.h"
#include "engine/dsp/SyncedDelay.h"
#include "engine/sections/FlavourModule.h"

#include <algorithm>
#include <cmath>

namespace quendrix
{
double EffectTail::seconds (const Settings& settings) noexcept
{
    const double reverb = ImpulseResponseBank::entrySeconds (
        std::clamp (settings.reverbTail, 0, ImpulseResponseBank::numEntries - 1));

    // A delay switched off (level 0) fades out within 35 ms and clears its lines: no echoes then.
    double echoes = 0.0;
    if (FlavourModule::delayIsOnAt (settings.delayBlend))
    {
        // One of the two shelves lifts the wet sum by the tilt's gain, the echoes with it.
        const float tilt = std::isfinite (settings.tilt) ? settings.tilt : 100.0f;
        const double lift = tilt != 0.0f ? std::abs ((double)FlavourModule::tiltDb (tilt)) : 0.0;
        echoes = SyncedDelay::echoTailSeconds (settings.delayRepeats, settings.delayPattern, settings.bpm,
                                               fallDb + lift + echoMarginDb);
    }

    const double total = shortTailsSeconds + reverb + echoes;
    return std::isfinite (total) ? std::min (total, capSeconds) : capSeconds;
}
} // namespace quendrix
