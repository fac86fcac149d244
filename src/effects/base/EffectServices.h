#pragma once

#include "effects/base/EffectNotifier.h"
#include "effects/base/PersonMask.h"
#include "platform/Clock.h"

#include <random>

namespace mirava {

// What an effect may use of the engine around it: where to post its notices, the clock its
// animations follow, the generator that places effects at random (drawn while effects are
// built, one at a time) and the person segmentation of the background effects (none: they
// cannot be built). The engine hands its own to the stack and the factory; the stack hands them
// to every item it takes in.
struct SEffectServices {
    IEffectNotifier* pNotifier = nullptr;
    const IClock* pClock = nullptr;
    std::mt19937* pRandom = nullptr;
    IPersonSegmentation* pSegmentation = nullptr;

    // Null notifier, the monotonic clock and a generator with the standard default seed, for
    // effects outside an engine.
    static const SEffectServices& Default();
    // These services with every service left out taken from Default() (which has no
    // segmentation).
    SEffectServices WithDefaults() const;
};

} // namespace mirava
