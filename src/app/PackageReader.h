#pragma once

#include "effects/base/EffectItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

namespace mirava {

// Reads effect packages off the UI thread, one at a time: a package on a slow or hung disk must
// never hold the window. A job reads the file, then builds its effect; the effect, or why there
// is none, comes back on the UI thread. UI thread only, but for the job itself.
class CPackageReader : public QObject {
    Q_OBJECT

public:
    // Reads a package file whole, touching nothing but the file: it may wait on the disk for
    // ever (CBinFile::ReadContents).
    using Reader = std::function<bool(const std::string& path, std::vector<std::uint8_t>& contents,
                                      std::string& problem)>;
    // Builds the effect of those contents; null with `problem` set (CEngine::BuildPackageEffect).
    using Builder = std::function<std::unique_ptr<CEffectItem>(
        std::vector<std::uint8_t> contents, const std::string& path, std::string& problem)>;
    // Takes the result of the package at `path`: its effect, or null and why.
    using Done = std::function<void(const std::string& path, std::unique_ptr<CEffectItem> pItem,
                                    const std::string& problem)>;

    CPackageReader(Reader read, Builder build, Done done, QObject* pParent = nullptr);
    // Stop().
    ~CPackageReader() override;
    CPackageReader(const CPackageReader&) = delete;
    CPackageReader& operator=(const CPackageReader&) = delete;

    // Starts reading the package at `path`; false, reading nothing, while another is read.
    bool Read(const std::string& path);
    bool IsBusy() const { return m_thread.joinable(); }
    // Ends the job, dropping its result. A job building its effect is waited for (what one
    // package may cost is bounded); one still waiting on its file is left to end by itself,
    // and then touches nothing of this reader's or its caller's.
    void Stop();

private:
    struct SJob {
        std::mutex mutex;
        bool bReading = true; // the file is still being read
        bool bLeft = false;   // Stop left the job to itself: it ends without building
    };
    struct SResult {
        std::string path;
        std::unique_ptr<CEffectItem> pItem;
        std::string problem;
    };

    void OnJobDone(const std::shared_ptr<SJob>& pJob, const std::shared_ptr<SResult>& pResult);

    const Reader m_read;
    const Builder m_build;
    const Done m_done;
    std::shared_ptr<SJob> m_pJob; // of the running job
    std::thread m_thread;
};

} // namespace mirava
