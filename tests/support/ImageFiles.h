#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The PNG files of a folder, sorted by name.
inline std::vector<std::filesystem::path> PngFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A fresh empty folder under the temp folder, removed when the object goes.
class CTempDir {
public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirava-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
