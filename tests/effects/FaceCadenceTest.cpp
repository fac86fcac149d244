/*
 * Steps the face cadence through frames with a scripted detection and tracker, and checks which of
 * the two each frame uses. A known face is tracked until a periodic check is due; with no face,
 * each Step looks for one. Losing the face makes the next frame detect again, and a detection
 * still pending is waited for, not repeated. The scripts' counters show what was asked for, and
 * their flags decide the outcome.
 */
#include "effects/FaceCadence.h"

#include "FakeFaces.h"

#include <gtest/gtest.h>

using namespace mirava;
using namespace mirava::test;

namespace {

class FaceCadence : public testing::Test {
protected:
    // The members below are initialised in declaration order before this body runs, so detection
    // and tracker are copied out of faces before its owning pointers move into the cadence. From
    // then on they are valid only while the cadence lives.
    FaceCadence() {
        detection->result = {cv::Rect(100, 80, 120, 120)};
        cadence = std::make_unique<CFaceCadence>(480, 360, std::move(faces.pDetection),
                                                 std::move(faces.pTracker));
    }

    cv::Mat frame = cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(90));
    SScriptedFaces faces;
    CScriptedDetection* detection = faces.detection;
    CScriptedTracker* tracker = faces.tracker;
    std::unique_ptr<CFaceCadence> cadence;
};

} // namespace

TEST_F(FaceCadence, DetectsFirstThenTracks1001FramesThenDetectsAgain) {
    ASSERT_TRUE(cadence->Step(frame));
    EXPECT_EQ(detection->nRequests, 1);
    EXPECT_EQ(cadence->GetFace(), cv::Rect(100, 80, 120, 120));
    // Frame 1 is detected, frames 2 to 1002 are tracked and frame 1003 is detected again.
    for (int n = 0; n < 1001; ++n)
        ASSERT_TRUE(cadence->Step(frame)) << "tracking frame " << n;
    EXPECT_EQ(tracker->nTracks, 1001);
    EXPECT_EQ(detection->nRequests, 1);
    EXPECT_TRUE(cadence->Step(frame));
    EXPECT_EQ(detection->nRequests, 2);
    // The frame that is detected is not tracked as well, so the count stays at 1001.
    EXPECT_EQ(tracker->nTracks, 1001);
}

TEST_F(FaceCadence, SearchesWhileNoFaceIsKnownAndChecksATrackedOne) {
    ASSERT_TRUE(cadence->Step(frame)); // nothing known yet: a search
    EXPECT_EQ(detection->nSearches, 1);
    for (int n = 0; n < 1001; ++n)
        ASSERT_TRUE(cadence->Step(frame));
    ASSERT_TRUE(cadence->Step(frame)); // the periodic check of the tracked face
    // nRequests counts searches too: the first Step made one search and the check made one full
    // detection, which gives 2 requests but still 1 search.
    EXPECT_EQ(detection->nRequests, 2);
    EXPECT_EQ(detection->nSearches, 1);
    tracker->bTrackResult = false;
    EXPECT_FALSE(cadence->Step(frame)); // lost
    // The frame that lost the face asks for nothing itself; the search comes with the Step after
    // it.
    detection->result.clear();
    EXPECT_FALSE(cadence->Step(frame));
    EXPECT_EQ(detection->nSearches, 2);
}

TEST_F(FaceCadence, FailedDetectionIsRetriedInTheNextFrame) {
    detection->result.clear();
    EXPECT_FALSE(cadence->Step(frame));
    EXPECT_FALSE(cadence->Step(frame));
    EXPECT_EQ(detection->nRequests, 2);
    EXPECT_EQ(tracker->nTracks, 0);
    detection->result = {cv::Rect(10, 10, 50, 50)};
    // The third Step finds the face and the fourth tracks it, hence a single track in the end.
    EXPECT_TRUE(cadence->Step(frame));
    EXPECT_TRUE(cadence->Step(frame));
    EXPECT_EQ(tracker->nTracks, 1);
}

TEST_F(FaceCadence, FailedTrackingClearsTheFaceAndDetectsInTheNextFrame) {
    ASSERT_TRUE(cadence->Step(frame));
    ASSERT_TRUE(cadence->Step(frame));
    tracker->bTrackResult = false;
    EXPECT_FALSE(cadence->Step(frame));
    EXPECT_EQ(cadence->GetFace(), cv::Rect());
    // A failed track pushes the count past the period, which makes a detection due in the very
    // next Step.
    EXPECT_GT(cadence->GetSinceDetect(), cadence->GetTrackPeriod());
    EXPECT_TRUE(cadence->Step(frame));
    EXPECT_EQ(detection->nRequests, 2);
}

TEST_F(FaceCadence, PendingDetectionCountsAsNotFoundUntilItsResultArrives) {
    detection->bReady = false;
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE(cadence->Step(frame));
    EXPECT_EQ(detection->nRequests, 1); // one detection in flight, not one per frame
    EXPECT_EQ(tracker->nTracks, 0);
    detection->bReady = true;
    EXPECT_TRUE(cadence->Step(frame)); // the late result is this frame's detection
    // The count restarts when the result arrives, not when it was requested, so the five waiting
    // frames do not shorten the tracking that follows.
    EXPECT_EQ(cadence->GetSinceDetect(), 0);
    EXPECT_TRUE(cadence->Step(frame));
    EXPECT_EQ(tracker->nTracks, 1);
}

TEST_F(FaceCadence, IdleDropsAFinishedDetection) {
    detection->bReady = false;
    EXPECT_FALSE(cadence->Step(frame));
    detection->bReady = true;
    // If the finished result were kept, the next Step would take a face found in an old frame and
    // nRequests would stay at 1.
    cadence->Idle();
    EXPECT_FALSE(detection->bOutstanding);
    EXPECT_TRUE(cadence->Step(frame)); // a fresh request on the current frame
    EXPECT_EQ(detection->nRequests, 2);
}

TEST(FaceCadencePeriod, IsShorterWithoutAFrame) {
    CFaceCadence cadence(0, 360, std::make_unique<CScriptedDetection>(),
                         std::make_unique<CScriptedTracker>());
    EXPECT_EQ(cadence.GetTrackPeriod(), 100);
    // The count starts one above the period, so a new cadence detects in its first Step.
    EXPECT_EQ(cadence.GetSinceDetect(), 101);
}
