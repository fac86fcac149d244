#pragma once

#include "effects/base/EffectNotifier.h"

#include <functional>

#include <QObject>
#include <QString>

namespace mirava {

// The engine's notices as queued calls on the receiver's (the UI) thread: posting never waits,
// and a notice for a receiver that has gone is dropped.
class CPostingNotifier final : public IEffectNotifier {
public:
    CPostingNotifier(QObject& receiver, std::function<void()> onSelectionChanged,
                     std::function<void(const QString&)> onEffectFinished,
                     std::function<void(const QString&)> onProblem = {});

    void PostSelectionChanged() override;
    void PostEffectFinished(std::string name) override;
    // Dropped when no receiver of problems was given.
    void PostProblem(const std::string& text) override;

private:
    static void Post(QObject& receiver, const std::function<void(const QString&)>& call,
                     const std::string& text);

    QObject& m_receiver;
    std::function<void()> m_onSelectionChanged;
    std::function<void(const QString&)> m_onEffectFinished;
    std::function<void(const QString&)> m_onProblem;
};

} // namespace mirava
