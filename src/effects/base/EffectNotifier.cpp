/*
 * Hands out one shared do-nothing notifier, built on first use.
 */
#include "effects/base/EffectNotifier.h"

namespace mirava {

CNullNotifier& CNullNotifier::Instance() {
    static CNullNotifier notifier;
    return notifier;
}

} // namespace mirava
