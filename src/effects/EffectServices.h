#pragma once

#include "effects/EffectNotifier.h"
#include "platform/Clock.h"

namespace mirava {

// What an effect item may use of the engine around it: where to post its notices and the clock
// its animations follow. The stack hands its own to every item it takes in.
struct SEffectServices {
    IEffectNotifier* pNotifier;
    const IClock* pClock;

    // Null notifier and the monotonic clock.
    static const SEffectServices& Default();
};

} // namespace mirava
