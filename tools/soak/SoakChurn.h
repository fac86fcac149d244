#pragma once

#include "effects/base/EffectNotifier.h"
#include "engine/Engine.h"

#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace mirava {

// The engine's notices as the window would take them: only queued, then taken by the UI thread.
class CSoakNotifier final : public IEffectNotifier {
public:
    void PostSelectionChanged() override {}
    void PostEffectFinished(std::string name) override;
    // The names of the effects that ended since the last call.
    std::vector<std::string> TakeFinished();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_finished;
};

// How often the soak did each thing.
struct SChurnCounts {
    long nAdded = 0;
    long nRemoved = 0;
    long nFinished = 0;
    long nCleared = 0; // all effects at once
    long nSelected = 0;
    long nDrags = 0;
    long nResizes = 0;
    long nStrokes = 0;
    long nPaintClears = 0;
    long nSourceSwitches = 0;
};

// What a user does to the running engine, one random action per step, from the UI thread: add
// packages (anywhere in the stack) and remove them, pick one in the table, drag and resize
// effects on the preview, paint strokes and clear them, switch between the test pattern, a video
// file and a still picture. Play-once animations end by themselves and leave the table.
class CSoakChurn {
public:
    static constexpr int MAX_EFFECTS = 8;

    CSoakChurn(CEngine& engine, CSoakNotifier& notifier, std::vector<std::string> packages,
               std::string video, std::string picture, std::uint32_t nSeed);

    // Applies every package once over every source, a few at a time, and paints, so that
    // whatever is made on first use exists before the figures count. `wait` lets ticks pass.
    void WarmUp(const std::function<void()>& wait);
    void Step();
    // Back to a known state: no effect, no paint, the test pattern.
    void Quiesce();
    const SChurnCounts& GetCounts() const { return m_counts; }

private:
    enum class ESource { PATTERN, VIDEO, PICTURE };

    void TakeFinished();
    void Add();
    void Remove();
    void SelectInTable();
    void Drag();
    void Resize();
    void Stroke();
    void SwitchSource(ESource eSource);
    cv::Point RandomPoint();
    int Random(int nLow, int nHigh); // inclusive
    // Moves the held mouse in a few steps to a point near `from`; returns where it ended.
    cv::Point MoveMouse(cv::Point from);

    CEngine& m_engine;
    CEffectStack& m_effects;
    CSoakNotifier& m_notifier;
    std::vector<std::string> m_packages;
    std::string m_video;
    std::string m_picture;
    std::mt19937 m_random;
    std::vector<std::string> m_applied; // as the table lists them
    SChurnCounts m_counts;
};

} // namespace mirava
