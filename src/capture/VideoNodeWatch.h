#pragma once

#include <filesystem>

namespace mirava {

// Tells when video device nodes may have come or gone, so that the device list is read again
// only then.
class IVideoNodeWatch {
public:
    virtual ~IVideoNodeWatch() = default;
    // True when nodes were added, removed or given other permissions since the last call. Never
    // waits.
    virtual bool TakeChanges() = 0;
    // False when changes cannot be watched: the list must then be read from time to time.
    virtual bool IsWatching() const = 0;
};

// Watches the "videoN" nodes of /dev with inotify. udev gives a new node its group a moment
// after it appears, so a change of permissions counts as a change too.
class CVideoNodeWatch final : public IVideoNodeWatch {
public:
    explicit CVideoNodeWatch(const std::filesystem::path& devFolder = "/dev");
    ~CVideoNodeWatch() override;
    CVideoNodeWatch(const CVideoNodeWatch&) = delete;
    CVideoNodeWatch& operator=(const CVideoNodeWatch&) = delete;

    bool TakeChanges() override;
    bool IsWatching() const override { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace mirava
