#include "capture/CameraMemory.h"

#include "platform/PrivateFolder.h"

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace mirava {

namespace {

// The first line of every file Mirava writes here: anything else is not ours.
constexpr char HEADER[] = "# Mirava: the camera chosen last";
constexpr char NAME_KEY[] = "name=";
constexpr char BUS_KEY[] = "bus=";
// Far more than a card name and a bus take.
constexpr std::size_t MAX_FILE_BYTES = 4096;

// The rest of `line` after `key`, when it starts with it.
std::optional<std::string> ValueOf(const std::string& line, const std::string& key) {
    if (line.compare(0, key.size(), key) != 0)
        return std::nullopt;
    return line.substr(key.size());
}

bool IsOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

std::optional<SVideoDevice> CCameraMemory::Recall() const {
    if (m_folder.empty())
        return std::nullopt;
    std::string why;
    const CPrivateFolder folder(m_folder, EFolderPrivacy::OWNER_CHANGES);
    const auto text = folder.ReadPrivate(CAMERA_MEMORY_FILE, MAX_FILE_BYTES, why);
    if (!text)
        return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    if (!std::getline(lines, line) || line != HEADER)
        return std::nullopt;
    std::optional<std::string> name, bus;
    while (std::getline(lines, line)) {
        if (auto named = ValueOf(line, NAME_KEY))
            name = std::move(named);
        else if (auto where = ValueOf(line, BUS_KEY))
            bus = std::move(where);
    }
    if (!name || name->empty() || !bus)
        return std::nullopt;
    SVideoDevice device;
    device.szName = std::move(*name);
    device.szBus = std::move(*bus);
    return device;
}

bool CCameraMemory::Remember(const SVideoDevice& device) const {
    if (m_folder.empty() || device.szName.empty() || !IsOneLine(device.szName) ||
        !IsOneLine(device.szBus))
        return false;
    // Missing parents are made as the umask says and the settings folder itself owner-only; an
    // existing one is left as it is and checked by CPrivateFolder: others may read it, never
    // change it.
    std::error_code error;
    std::filesystem::create_directories(m_folder.parent_path(), error);
    mkdir(m_folder.c_str(), 0700);
    CPrivateFolder folder(m_folder, EFolderPrivacy::OWNER_CHANGES);
    const std::string text = std::string(HEADER) + "\n" + NAME_KEY + device.szName + "\n" +
                             BUS_KEY + device.szBus + "\n";
    return folder.WriteWhole(CAMERA_MEMORY_FILE, text).has_value();
}

std::filesystem::path CCameraMemory::DefaultFolder() {
    const char* szConfig = std::getenv("XDG_CONFIG_HOME");
    if (szConfig && *szConfig == '/')
        return std::filesystem::path(szConfig) / "mirava";
    const char* szHome = std::getenv("HOME");
    if (szHome && *szHome == '/')
        return std::filesystem::path(szHome) / ".config" / "mirava";
    return {};
}

} // namespace mirava
