#pragma once

#include "capture/VideoDevices.h"

#include <filesystem>
#include <optional>

namespace mirava {

// The camera the user chose last, kept between runs by its card name and bus (its node number
// changes from boot to boot) in the file CAMERA_MEMORY_FILE of a settings folder only this user
// may change. The file is written whole; one that is missing, unreadable, another user's, open to
// others' changes or not written by Mirava is ignored. Any thread, one call at a time.
class CCameraMemory {
public:
    // An empty folder remembers nothing.
    explicit CCameraMemory(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // The camera remembered: its szName and szBus; none when nothing usable is kept.
    std::optional<SVideoDevice> Recall() const;
    // Keeps `device`'s name and bus, making the folder (owner-only) when it is missing. False
    // when it cannot be kept.
    bool Remember(const SVideoDevice& device) const;

    // $XDG_CONFIG_HOME/mirava, else ~/.config/mirava; empty when neither gives an absolute folder.
    static std::filesystem::path DefaultFolder();

private:
    std::filesystem::path m_folder;
};

inline constexpr char CAMERA_MEMORY_FILE[] = "camera";

} // namespace mirava
