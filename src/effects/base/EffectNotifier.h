#pragma once

#include <string>

namespace mirava {

// How the engine reports to the user interface. Called from the worker thread during a render
// pass and from the UI thread; an implementation must only queue the notice (post, never send)
// and return at once, since the worker never waits for the UI thread.
class IEffectNotifier {
public:
    virtual ~IEffectNotifier() = default;
    // The selection of the stack changed.
    virtual void PostSelectionChanged() = 0;
    // An effect that plays once has ended. `name` is a copy that outlives the item.
    virtual void PostEffectFinished(std::string name) = 0;
    // Something the user must be told, once: what is missing for an effect they applied, and
    // where the README explains it. Those who show no such text may leave it out.
    virtual void PostProblem(const std::string& /*text*/) {}
};

// Drops every notice: the default until the stack hands out its own.
class CNullNotifier final : public IEffectNotifier {
public:
    void PostSelectionChanged() override {}
    void PostEffectFinished(std::string) override {}
    static CNullNotifier& Instance();
};

} // namespace mirava
