/*
 * Checks how a CPicture is built from PNG bytes or from a raw pixel array, and what it then
 * answers for size, alpha and single pixels. Helpers make images whose bytes reveal their
 * position, encode them with OpenCV, and forge PNG headers for the refusal cases. Expected colours
 * are worked out from the source image, which counts rows from the top, while the picture's y
 * counts from the bottom, so most lookups turn the row over. Each test builds its own data and
 * shares no state with the others.
 */
#include "picture/Picture.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mirava {
namespace {

// A top-down BGRA image whose every byte encodes its row, column and channel.
cv::Mat CodedBgra(int nWidth, int nHeight) {
    // The formulas must fit in a byte and tell rows apart, so keep images small: blue repeats
    // between rows once there are more than 16 columns, and wraps from row 16 on.
    cv::Mat image(nHeight, nWidth, CV_8UC4);
    for (int r = 0; r < nHeight; ++r)
        for (int c = 0; c < nWidth; ++c)
            image.at<cv::Vec4b>(r, c) = cv::Vec4b(r * 16 + c, 100 + r, 200 + c, 10 * r + c);
    return image;
}

// PNG's chunk checksum (CRC-32), so a forged header still passes the decoder's own check.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> EncodePng(const cv::Mat& image) {
    std::vector<std::uint8_t> png;
    // EXPECT is needed here, because a failing ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(cv::imencode(".png", image, png));
    return png;
}

// `png` with the width and height of its header replaced, checksum included, so only the size
// check can refuse it.
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> png, std::uint32_t nWidth,
                                           std::uint32_t nHeight) {
    // Sizes are big-endian: 8192 is 0x2000 and becomes 00 00 20 00. Width starts at byte 16, after
    // the 8-byte signature, chunk length and chunk type; the checksum starts at 12 + 17 = 29. The
    // input must therefore hold at least 33 bytes.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = std::uint8_t(nWidth >> (24 - 8 * i));
        png[20 + i] = std::uint8_t(nHeight >> (24 - 8 * i));
    }
    const std::uint32_t nCrc = Crc32(png.data() + 12, 17); // chunk type and IHDR data
    for (int i = 0; i < 4; ++i)
        png[29 + i] = std::uint8_t(nCrc >> (24 - 8 * i));
    return png;
}

TEST(PictureTest, DecodesPngWithAlphaBottomUp) {
    const cv::Mat source = CodedBgra(5, 3);
    const std::vector<std::uint8_t> png = EncodePng(source);
    CPicture picture;
    ASSERT_TRUE(picture.Decode(png.data(), png.size()));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.GetWidth(), 5);
    EXPECT_EQ(picture.GetHeight(), 3);
    ASSERT_TRUE(picture.HasAlpha());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Picture row y is source row 2 - y: rows are kept bottom-up.
            const cv::Vec4b expected = source.at<cv::Vec4b>(2 - y, x);
            const SPixelColor color = picture.GetPixelColor(x, y);
            EXPECT_EQ(color.nBlue, expected[0]);
            EXPECT_EQ(color.nGreen, expected[1]);
            EXPECT_EQ(color.nRed, expected[2]);
            EXPECT_EQ(color.nAlpha, expected[3]);
            // With false as third argument, a position inside the picture reports alpha 0 even
            // though the picture has alpha.
            EXPECT_EQ(picture.GetPixelColor(x, y, false).nAlpha, 0);
        }
}

TEST(PictureTest, DecodesOtherPngLayouts) {
    struct SCase {
        const char* szName;
        cv::Mat image;
        bool bAlpha;
        SPixelColor topLeft;
    };
    cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    // Both bytes of each 16-bit value are equal, so dropping the low byte and dividing by 257
    // agree: 0x8080 gives 128 and 0x4040 gives 64.
    cv::Mat deep(2, 3, CV_16UC4, cv::Scalar(0xFFFF, 0x8080, 0, 0x4040));
    const SCase cases[] = {
        {"colour without alpha", bgr, false, {1, 2, 3, 0}},
        {"grey", grey, false, {77, 77, 77, 0}},
        {"16 bits with alpha", deep, true, {255, 128, 0, 64}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.szName);
        const std::vector<std::uint8_t> png = EncodePng(test.image);
        CPicture picture;
        ASSERT_TRUE(picture.Decode(png.data(), png.size()));
        EXPECT_EQ(picture.HasAlpha(), test.bAlpha);
        // In a picture two rows high, y = 1 is the top row.
        const SPixelColor color = picture.GetPixelColor(0, 1);
        EXPECT_EQ(color.nBlue, test.topLeft.nBlue);
        EXPECT_EQ(color.nGreen, test.topLeft.nGreen);
        EXPECT_EQ(color.nRed, test.topLeft.nRed);
        EXPECT_EQ(color.nAlpha, test.topLeft.nAlpha);
    }
}

TEST(PictureTest, RefusesWhatIsNotASoundPng) {
    const std::vector<std::uint8_t> png = EncodePng(CodedBgra(4, 4));
    // OpenCV can decode this JPEG, so its refusal has to come from a check on the format.
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(4, 4, CV_8UC3, cv::Scalar(9)), jpeg));
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    // Forged sizes: 8192 x 8192 is within what OpenCV itself would allocate but beyond what a
    // package picture may be; the largest 32-bit sizes overflow a signed 64-bit product (which
    // wraps to a negative pixel count), so under UBSan this row also checks the check.
    const std::vector<std::uint8_t> cases[] = {{},
                                               jpeg,
                                               truncated,
                                               WithDeclaredSize(png, 8192, 8192),
                                               WithDeclaredSize(png, 0xFFFFFFFF, 0xFFFFFFFF),
                                               {0x89, 'P', 'N'}};
    for (const auto& bytes : cases) {
        CPicture picture;
        EXPECT_FALSE(picture.Decode(bytes.data(), bytes.size()));
        EXPECT_FALSE(picture.IsValid());
        EXPECT_EQ(picture.GetWidth(), 0);
    }
    CPicture picture;
    // The size is not zero, so a test for empty input alone would not catch the null pointer.
    EXPECT_FALSE(picture.Decode(nullptr, 100));
}

TEST(PictureTest, OutsidePositionsAnswerTheBottomLeftPixelWithItsAlpha) {
    const std::vector<std::uint8_t> png = EncodePng(CodedBgra(4, 3));
    CPicture picture;
    ASSERT_TRUE(picture.Decode(png.data(), png.size()));
    const SPixelColor origin = picture.GetPixelColor(0, 0);
    ASSERT_EQ(origin.nAlpha, 20); // source row 2, column 0
    // The picture is 4 by 3, so {4, 0} and {0, 3} are the first positions past the right and top
    // edges.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {100, 100}};
    for (const auto& position : outside) {
        // False would give alpha 0 inside the picture; outside, the origin's alpha of 20 must come
        // back regardless.
        const SPixelColor color = picture.GetPixelColor(position[0], position[1], false);
        EXPECT_EQ(color.nBlue, origin.nBlue);
        EXPECT_EQ(color.nRed, origin.nRed);
        EXPECT_EQ(color.nAlpha, origin.nAlpha);
    }
    EXPECT_EQ(CPicture().GetPixelColor(0, 0).nRed, 0);
}

TEST(PictureTest, CreateFromArrayFlipsRowsAndHasNoAlpha) {
    cv::Mat source(3, 5, CV_8UC3);
    for (int r = 0; r < 3; ++r)
        source.row(r).setTo(cv::Scalar(r, 10 + r, 20 + r));
    for (bool bFlip : {true, false}) {
        CPicture picture;
        // The line length is 5 * 3 = 15 bytes, not a multiple of 4, so the rows are read correctly
        // only if the given step is used.
        ASSERT_TRUE(picture.CreateFromArray(source.data, 5, 3, 24, int(source.step), bFlip));
        EXPECT_FALSE(picture.HasAlpha());
        for (int y = 0; y < 3; ++y) {
            const int nSourceRow = bFlip ? 2 - y : y;
            const SPixelColor color = picture.GetPixelColor(4, y);
            EXPECT_EQ(color.nBlue, nSourceRow);
            EXPECT_EQ(color.nRed, 20 + nSourceRow);
            EXPECT_EQ(color.nAlpha, 0);
        }
    }
}

TEST(PictureTest, CreateFromArrayCopiesOnlyWhatAShortLineHolds) {
    // A row needs 2 * 3 = 6 bytes but a line has 4: all of pixel 0 and the blue of pixel 1. The
    // missing green must read as 0, not as the next line's 200.
    const std::vector<std::uint8_t> data(2 * 4, 200); // lines of 4 bytes for 2-pixel rows
    CPicture picture;
    ASSERT_TRUE(picture.CreateFromArray(data.data(), 2, 2, 24, 4, false));
    EXPECT_EQ(picture.GetPixelColor(0, 1).nRed, 200);
    EXPECT_EQ(picture.GetPixelColor(1, 1).nBlue, 200);
    EXPECT_EQ(picture.GetPixelColor(1, 1).nGreen, 0);
    EXPECT_FALSE(picture.CreateFromArray(data.data(), 2, 2, 32, 8, false));
    EXPECT_FALSE(picture.CreateFromArray(data.data(), 0, 2, 24, 4, false));
    // The picture was valid after the first call, so a refused call must not leave the old content
    // in place.
    EXPECT_FALSE(picture.IsValid());
}

TEST(PictureTest, CopiesAreIndependent) {
    const std::vector<std::uint8_t> png = EncodePng(CodedBgra(3, 3));
    CPicture original;
    ASSERT_TRUE(original.Decode(png.data(), png.size()));
    CPicture copy = original;
    // Copying a cv::Mat shares its buffer, so with a plain member-by-member copy these writes
    // would show up in the original.
    copy.Pixels().setTo(cv::Scalar::all(0));
    copy.Alpha().setTo(cv::Scalar::all(0));
    // Position (2, 2) is source row 0, column 2, hence red 200 + 2 and alpha 2; both differ from
    // the zeros written to the copy.
    EXPECT_EQ(original.GetPixelColor(2, 2).nRed, 202);
    EXPECT_EQ(original.GetPixelColor(2, 2).nAlpha, 2);
}

} // namespace
} // namespace mirava
