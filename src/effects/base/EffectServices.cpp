/*
 * Completes a partial set of services from one shared default set, so items relying on the
 * defaults draw from the same random generator.
 */
#include "effects/base/EffectServices.h"

namespace mirava {

const SEffectServices& SEffectServices::Default() {
    static std::mt19937 random;
    static const SEffectServices services{&CNullNotifier::Instance(), &CSteadyClock::Instance(),
                                          &random};
    return services;
}

SEffectServices SEffectServices::WithDefaults() const {
    const SEffectServices& fallback = Default();
    // Segmentation is passed on as it is, null included.
    return {pNotifier ? pNotifier : fallback.pNotifier, pClock ? pClock : fallback.pClock,
            pRandom ? pRandom : fallback.pRandom, pSegmentation};
}

} // namespace mirava
