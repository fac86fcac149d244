/*
 * Plays a user against the running engine. Each step draws one weighted random action and turns it
 * into calls on the engine or its effect stack, with mouse gestures built from a press, some moves
 * and a release. Names of effects that ended by themselves are queued under a lock by the notifier
 * and drained at the start of a step, so that the list of applied packages catches up before an
 * action picks from it. All random choices come from one seeded generator.
 */
#include "SoakChurn.h"

#include "capture/FileSource.h"
#include "capture/TestPatternSource.h"
#include "pipeline/FramePipeline.h"

#include <algorithm>
#include <cstring>

namespace mirava {

void CSoakNotifier::PostEffectFinished(std::string name) {
    std::lock_guard lock(m_mutex);
    m_finished.push_back(std::move(name));
}

// Swapping with an empty vector hands over the whole queue at once, so a posting thread waits only
// briefly and no name is taken twice.
std::vector<std::string> CSoakNotifier::TakeFinished() {
    std::vector<std::string> finished;
    std::lock_guard lock(m_mutex);
    finished.swap(m_finished);
    return finished;
}

// The engine, its effect stack and the notifier are held by reference and must outlive this
// object. A seed fixes the stream of random numbers, but how it is spent also depends on the
// stack's state at each step.
CSoakChurn::CSoakChurn(CEngine& engine, CSoakNotifier& notifier, std::vector<std::string> packages,
                       std::string video, std::string picture, std::uint32_t nSeed)
    : m_engine(engine), m_effects(engine.GetEffects()), m_notifier(notifier),
      m_packages(std::move(packages)), m_video(std::move(video)), m_picture(std::move(picture)),
      m_random(nSeed) {
}

void CSoakChurn::Step() {
#ifdef MIRAVA_SOAK_LEAK_BYTES_PER_STEP
    // The deliberate leak of the test build, written to so that its pages are really used.
    std::memset(new char[MIRAVA_SOAK_LEAK_BYTES_PER_STEP], 1, MIRAVA_SOAK_LEAK_BYTES_PER_STEP);
#endif
    TakeFinished();
    // Weights of the actions, in the order of the cases below.
    static constexpr int WEIGHTS[] = {30, 16, 2, 6, 18, 8, 8, 2, 4};
    // The weights add up to 94, so a step adds with a chance of 30/94 (about 32%) and removes with
    // 16/94 (about 17%). A new action needs its weight and its case at the same index; the last
    // index falls to the default.
    std::discrete_distribution<int> action(std::begin(WEIGHTS), std::end(WEIGHTS));
    switch (action(m_random)) {
    case 0:
        Add();
        break;
    case 1:
        Remove();
        break;
    case 2:
        m_effects.RemoveAll();
        m_applied.clear();
        ++m_counts.nCleared;
        break;
    case 3:
        SelectInTable();
        break;
    case 4:
        Drag();
        break;
    case 5:
        Resize();
        break;
    case 6:
        Stroke();
        break;
    case 7:
        m_effects.ClearPaint();
        ++m_counts.nPaintClears;
        break;
    default:
        SwitchSource(static_cast<ESource>(Random(0, 2)));
        break;
    }
}

void CSoakChurn::WarmUp(const std::function<void()>& wait) {
    for (const ESource eSource : {ESource::PATTERN, ESource::VIDEO, ESource::PICTURE}) {
        SwitchSource(eSource);
        for (std::size_t i = 0; i < m_packages.size(); ++i) {
            if (m_engine.OpenPackage(m_packages[i]))
                ++m_counts.nAdded;
            // A batch ends when the stack is full or the packages run out, so a shorter last batch
            // gets its ticks too: 30 packages go as 8, 8, 8 and 6 if each opens and none ends
            // early.
            if (m_effects.GetCount() >= MAX_EFFECTS || i + 1 == m_packages.size()) {
                Stroke();
                wait();
                m_effects.RemoveAll();
                ++m_counts.nCleared;
            }
        }
    }
    Quiesce();
}

void CSoakChurn::Quiesce() {
    TakeFinished();
    m_effects.RemoveAll();
    m_applied.clear();
    m_effects.ClearPaint();
    SwitchSource(ESource::PATTERN);
}

void CSoakChurn::TakeFinished() {
    for (const std::string& name : m_notifier.TakeFinished()) {
        // One package can be applied several times under the same name, so a notice takes out a
        // single entry. Finding none is normal: WarmUp never lists its effects, and a listed one
        // may be removed after its notice was queued.
        const auto it = std::find(m_applied.begin(), m_applied.end(), name);
        if (it != m_applied.end())
            m_applied.erase(it);
        ++m_counts.nFinished;
    }
}

void CSoakChurn::Add() {
    // The empty list has to stop here, since Random(0, -1) would break the distribution's rule
    // that low is not above high.
    if (m_packages.empty() || m_effects.GetCount() >= MAX_EFFECTS)
        return;
    const std::string& package = m_packages[Random(0, int(m_packages.size()) - 1)];
    // Mostly on top, as the thumbnails add them; sometimes somewhere below.
    const int nCount = m_effects.GetCount();
    // -1 means on top. On a stack that is not empty, one draw in four picks an existing index
    // instead.
    const int nPosition = nCount > 0 && Random(0, 3) == 0 ? Random(0, nCount - 1) : -1;
    if (m_engine.OpenPackage(package, nPosition)) {
        m_applied.push_back(package);
        ++m_counts.nAdded;
    }
}

void CSoakChurn::Remove() {
    if (m_applied.empty())
        return;
    const auto it = m_applied.begin() + Random(0, int(m_applied.size()) - 1);
    m_effects.RemoveByName(*it);
    m_applied.erase(it);
    ++m_counts.nRemoved;
}

void CSoakChurn::SelectInTable() {
    if (m_applied.empty())
        return;
    if (m_effects.SelectByName(m_applied[Random(0, int(m_applied.size()) - 1)])) {
        m_effects.SetMouseState(MOUSE_SELECTED);
        ++m_counts.nSelected;
    }
}

void CSoakChurn::Drag() {
    const cv::Point from = RandomPoint();
    m_effects.ButtonDown(from.x, from.y);
    // Still idle after the press means that no effect was grabbed, so there is nothing to move or
    // count.
    if (m_effects.GetMouseState() == MOUSE_IDLE)
        return;
    const cv::Point to = MoveMouse(from);
    m_effects.ButtonUp(to.x, to.y);
    ++m_counts.nDrags;
}

void CSoakChurn::Resize() {
    // Grab an item, then walk right from the press to the edge band of its outline.
    const cv::Point from = RandomPoint();
    m_effects.ButtonDown(from.x, from.y);
    m_effects.ButtonUp(from.x, from.y);
    if (m_effects.GetSelected() < 0)
        return;
    // The walk stops at the first pixel that is no longer body, or at the frame's right edge.
    int x = from.x;
    while (x < WORK_WIDTH - 1 && m_effects.HitSelected(x, from.y) == HIT_BODY)
        ++x;
    if (m_effects.HitSelected(x, from.y) == HIT_NONE)
        return;
    m_effects.ButtonDown(x, from.y);
    const cv::Point to = MoveMouse({x, from.y});
    m_effects.ButtonUp(to.x, to.y);
    ++m_counts.nResizes;
}

void CSoakChurn::Stroke() {
    // Paint mode is on for this gesture alone, so that the presses of Drag and Resize reach the
    // effects.
    m_effects.SetPaintMode(true);
    m_effects.SetBrushWidth(Random(1, 20));
    m_effects.SetBrushColor(Random(0, 255), Random(0, 255), Random(0, 255));
    m_effects.SetEraser(Random(0, 4) == 0);
    const cv::Point from = RandomPoint();
    m_effects.ButtonDown(from.x, from.y);
    const cv::Point to = MoveMouse(from);
    m_effects.ButtonUp(to.x, to.y);
    m_effects.SetPaintMode(false);
    ++m_counts.nStrokes;
}

void CSoakChurn::SwitchSource(ESource eSource) {
    std::unique_ptr<IFrameSource> pSource;
    switch (eSource) {
    case ESource::PATTERN:
        pSource = std::make_unique<CTestPatternSource>();
        break;
    case ESource::VIDEO:
        pSource = OpenFileSource(m_video);
        break;
    case ESource::PICTURE:
        pSource = OpenFileSource(m_picture);
        break;
    }
    m_engine.SetSource(std::move(pSource));
    ++m_counts.nSourceSwitches;
}

cv::Point CSoakChurn::MoveMouse(cv::Point from) {
    cv::Point at = from;
    for (int nSteps = Random(2, 6); nSteps > 0; --nSteps) {
        // Clamping keeps the mouse inside the frame: from x = 10, a move of -25 ends at 0. Six
        // steps of 25 take it at most 150 pixels along each axis.
        at.x = std::clamp(at.x + Random(-25, 25), 0, WORK_WIDTH - 1);
        at.y = std::clamp(at.y + Random(-25, 25), 0, WORK_HEIGHT - 1);
        m_effects.MouseMove(at.x, at.y);
    }
    return at;
}

cv::Point CSoakChurn::RandomPoint() {
    return {Random(0, WORK_WIDTH - 1), Random(0, WORK_HEIGHT - 1)};
}

int CSoakChurn::Random(int nLow, int nHigh) {
    return std::uniform_int_distribution<int>(nLow, nHigh)(m_random);
}

} // namespace mirava
