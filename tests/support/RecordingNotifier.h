#pragma once

#include "effects/base/EffectNotifier.h"

#include <mutex>
#include <string>
#include <vector>

// Records the engine's notices: the names of the effects that finished, in order, and the number
// of selection changes. Safe to use from the worker thread while the UI thread posts too.
class CRecordingNotifier final : public mirava::IEffectNotifier {
public:
    void PostSelectionChanged() override {
        std::lock_guard lock(m_mutex);
        ++m_nSelectionChanges;
    }
    void PostEffectFinished(std::string name) override {
        std::lock_guard lock(m_mutex);
        m_finished.push_back(std::move(name));
    }
    void PostProblem(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(text);
    }

    std::vector<std::string> Finished() const {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    std::vector<std::string> Problems() const {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }
    int SelectionChanges() const {
        std::lock_guard lock(m_mutex);
        return m_nSelectionChanges;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_finished;
    std::vector<std::string> m_problems;
    int m_nSelectionChanges = 0;
};
