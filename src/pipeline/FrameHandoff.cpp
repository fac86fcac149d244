/*
 * Passes frames from a writer to a reader by swapping slot indexes atomically, without locks or
 * copying.
 */
#include "pipeline/FrameHandoff.h"

namespace mirava {

CFrameHandoff::CFrameHandoff(std::size_t nCapacity) {
    for (SHandoffSlot& slot : m_slots)
        slot.pBytes = std::make_unique_for_overwrite<std::uint8_t[]>(nCapacity);
}

void CFrameHandoff::Publish() {
    // Release order makes the slot's bytes visible before its index; the slot swapped out is
    // filled next.
    m_nWrite = m_middle.exchange(m_nWrite | FRESH, std::memory_order_acq_rel) & ~FRESH;
}

const SHandoffSlot* CFrameHandoff::Take() {
    if ((m_middle.load(std::memory_order_relaxed) & FRESH) == 0)
        return nullptr;
    // Gives back the slot read before, so its pointer must no longer be used.
    m_nRead = m_middle.exchange(m_nRead, std::memory_order_acq_rel) & ~FRESH;
    return &m_slots[m_nRead];
}

} // namespace mirava
