/*
 * Builds the user's status line by sorting the non-empty texts into live, missing and other lists
 * in one pass, which keeps their input order, and then joining those lists.
 */
#include "pipeline/OutputStatus.h"

namespace mirava {

namespace {

void Append(std::string& szLine, const std::string& szSeparator, const std::string& szPart) {
    szLine += (szLine.empty() ? "" : szSeparator) + szPart;
}

} // namespace

std::string DescribeOutputs(const std::vector<SOutputStatus>& statuses) {
    std::string szLive;
    std::string szMissing;
    std::string szOthers;
    for (const SOutputStatus& status : statuses) {
        if (status.text.empty())
            continue;
        switch (status.eState) {
        case EOutputState::LIVE:
            Append(szLive, ", ", status.text);
            break;
        case EOutputState::MISSING:
            Append(szMissing, "; ", status.text);
            break;
        case EOutputState::LOST:
        case EOutputState::NOTE:
            Append(szOthers, "; ", status.text);
            break;
        }
    }
    // A camera that is simply not there is worth a word only while no other one serves.
    std::string szLine;
    if (!szLive.empty())
        szLine = "Camera output: " + szLive;
    else if (!szMissing.empty())
        szLine = "No virtual camera: " + szMissing;
    // Append puts no separator into an empty line, so a lost camera alone gives its bare text,
    // while live "A" and note "B" give "Camera output: A; B".
    if (!szOthers.empty())
        Append(szLine, "; ", szOthers);
    return szLine;
}

} // namespace mirava
