#pragma once

#include "effects/EffectNotifier.h"

#include <functional>

#include <QObject>
#include <QString>

namespace mirava {

// The engine's notices as queued calls on the receiver's (the UI) thread: posting never waits,
// and a notice for a receiver that has gone is dropped.
class CPostingNotifier final : public IEffectNotifier {
public:
    CPostingNotifier(QObject& receiver, std::function<void()> onSelectionChanged,
                     std::function<void(const QString&)> onEffectFinished);

    void PostSelectionChanged() override;
    void PostEffectFinished(std::string name) override;

private:
    QObject& m_receiver;
    std::function<void()> m_onSelectionChanged;
    std::function<void(const QString&)> m_onEffectFinished;
};

} // namespace mirava
