/*
 * Finds the loopback nodes in two steps: a walk over sysfs collects them by device number, then
 * the ones with the wanted label move to the front.
 */
#include "pipeline/LoopbackDevices.h"

#include "capture/V4l2DeviceProbe.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace mirava {

std::vector<SLoopbackNode> ListLoopbackNodes(const std::filesystem::path& sysfsFolder,
                                             const std::filesystem::path& devFolder) {
    // Directory order is unspecified, and as text video10 would come before video2; the integer
    // key sorts them as 2, 10.
    std::map<int, SLoopbackNode> byNumber;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(sysfsFolder, ec)) {
        const std::string szName = entry.path().filename().string();
        const int nNumber = VideoNodeNumber(szName);
        if (nNumber < 0 || !std::filesystem::exists(entry.path() / "max_openers", ec))
            continue;
        std::string szLabel;
        std::ifstream nameFile(entry.path() / "name");
        std::getline(nameFile, szLabel);
        byNumber.emplace(nNumber, SLoopbackNode{(devFolder / szName).string(), szLabel});
    }
    std::vector<SLoopbackNode> nodes;
    for (auto& [nNumber, node] : byNumber)
        nodes.push_back(std::move(node));
    std::stable_partition(nodes.begin(), nodes.end(), [](const SLoopbackNode& node) {
        return node.szLabel == MIRAVA_CAMERA_LABEL;
    });
    return nodes;
}

} // namespace mirava
