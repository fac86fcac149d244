/*
 * Checks the one line that DescribeOutputs makes from a list of output statuses, with a table of
 * lists and exact texts. Live cameras come first, joined by commas; missing ones are told only
 * when none is live. Lost cameras and notes follow after semicolons.
 */
#include "pipeline/OutputStatus.h"

#include <gtest/gtest.h>

using namespace mirava;

namespace {

const SOutputStatus PIPEWIRE_LIVE{EOutputState::LIVE, "Mirava Camera (PipeWire)"};
const SOutputStatus LOOPBACK_LIVE{EOutputState::LIVE, "Mirava Camera (/dev/video4)"};
const SOutputStatus NO_PIPEWIRE{EOutputState::MISSING, "no PipeWire"};
const SOutputStatus NO_LOOPBACK{EOutputState::MISSING, "see README"};
const SOutputStatus PIPEWIRE_LOST{
    EOutputState::LOST,
    "Camera output lost: Mirava Camera (PipeWire): PipeWire stopped; trying again"};
const SOutputStatus RAW_VIDEO{EOutputState::NOTE, "Raw video: 640x480 YUYV to the pipe"};
// A default status, mixed into several rows to show that it leaves neither text nor a stray
// separator.
const SOutputStatus SILENT{};

} // namespace

TEST(OutputStatus, NamesEveryLiveCameraElseWhatIsMissingThenTheRest) {
    struct SCase {
        const char* szName;
        std::vector<SOutputStatus> statuses;
        std::string szLine;
    };
    // The order of the line does not simply follow the list: in "lost and missing" the lost camera
    // is given first, yet the missing one leads. The last row shows that a live state with empty
    // text does not count as a camera.
    const SCase cases[] = {
        {"both cameras live",
         {SILENT, PIPEWIRE_LIVE, LOOPBACK_LIVE},
         "Camera output: Mirava Camera (PipeWire), Mirava Camera (/dev/video4)"},
        {"a missing camera is not worth a word beside a live one",
         {PIPEWIRE_LIVE, NO_LOOPBACK},
         "Camera output: Mirava Camera (PipeWire)"},
        {"no camera at all",
         {SILENT, NO_PIPEWIRE, NO_LOOPBACK},
         "No virtual camera: no PipeWire; see README"},
        {"a lost camera is always told",
         {LOOPBACK_LIVE, PIPEWIRE_LOST, RAW_VIDEO},
         "Camera output: Mirava Camera (/dev/video4); Camera output lost: Mirava Camera "
         "(PipeWire): PipeWire stopped; trying again; Raw video: 640x480 YUYV to the pipe"},
        {"lost and missing",
         {PIPEWIRE_LOST, NO_LOOPBACK},
         "No virtual camera: see README; Camera output lost: Mirava Camera (PipeWire): PipeWire "
         "stopped; trying again"},
        {"only notes", {RAW_VIDEO, SILENT}, "Raw video: 640x480 YUYV to the pipe"},
        {"nothing to say", {SILENT, {EOutputState::LIVE, ""}}, ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(DescribeOutputs(c.statuses), c.szLine) << c.szName;
}
