// The picture filters against straightforward per-pixel references written from their
// arithmetic, on random and coordinate-coded pictures of several sizes, plus known results.

#include "CodedFrame.h"
#include "picture/ColourKernels.h"
#include "picture/Picture.h"
#include "picture/RandomDraws.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirava {
namespace {

// Takes 64 bits so that large sums are cut to the ends, 300 to 255 and -5 to 0, rather than
// wrapped on the way in.
int Clamp(std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(255, std::max<std::int64_t>(0, v)));
}

// Ints rather than bytes, so a sum may leave 0 to 255 before Clamp brings it back.
struct SRgb {
    int r, g, b;
};

SRgb Get(const CPicture& picture, int x, int y) {
    const SPixelColor c = picture.GetPixelColor(x, y);
    return {c.nRed, c.nGreen, c.nBlue};
}

// Pixels are stored blue, green, red. The values must already lie in 0 to 255, because the
// conversion to bytes keeps only the low eight bits.
void Put(CPicture& picture, int x, int y, SRgb c) {
    picture.Pixels().at<cv::Vec3b>(y, x) = cv::Vec3b(c.b, c.g, c.r);
}

// A picture with every pixel given by f(x, y) (y counted from the bottom).
CPicture MakePicture(int nWidth, int nHeight, const std::function<SRgb(int, int)>& f) {
    // The black array only gives the picture its size and format; each pixel is then overwritten.
    // f is called once per pixel, row 0 first and left to right, an order RandomPicture depends on
    // for repeatable results.
    CPicture picture;
    const cv::Mat black(nHeight, nWidth, CV_8UC3, cv::Scalar::all(0));
    picture.CreateFromArray(black.data, nWidth, nHeight, 24, static_cast<int>(black.step), true);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            Put(picture, x, y, f(x, y));
    return picture;
}

// The same seed gives the same picture. The upper bound 256 is exclusive, and the braces fix the
// order of the draws as red, green, blue.
CPicture RandomPicture(int nWidth, int nHeight, unsigned nSeed) {
    cv::RNG rng(nSeed);
    return MakePicture(nWidth, nHeight, [&](int, int) {
        return SRgb{rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)};
    });
}

// Each byte tells its column, row and channel.
CPicture CodedPicture(int nWidth, int nHeight) {
    const cv::Mat frame = CodedFrame(nWidth, nHeight);
    CPicture picture;
    picture.CreateFromArray(frame.data, nWidth, nHeight, 24, static_cast<int>(frame.step), true);
    return picture;
}

struct SNamedPicture {
    std::string name;
    CPicture picture;
};

// The pictures every filter is checked on: odd and even sizes, a single pixel, a full frame.
std::vector<SNamedPicture> TestPictures() {
    // Seven sizes, each random and coded, make 14 pictures. Their order is part of the noise test,
    // where one generator runs on from picture to picture.
    std::vector<SNamedPicture> pictures;
    const cv::Size sizes[] = {{1, 1}, {2, 3}, {5, 3}, {4, 9}, {33, 17}, {64, 48}, {480, 360}};
    unsigned nSeed = 1;
    for (const cv::Size size : sizes) {
        const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
        pictures.push_back({"random " + sizeText, RandomPicture(size.width, size.height, nSeed++)});
        pictures.push_back({"coded " + sizeText, CodedPicture(size.width, size.height)});
    }
    return pictures;
}

// Applies `fast` to a copy and `reference` to another, and compares every pixel.
void ExpectSameAsReference(const std::function<void(CPicture&)>& fast,
                           const std::function<void(CPicture&)>& reference) {
    for (const SNamedPicture& test : TestPictures()) {
        // Each side works on its own copy, so neither sees what the other wrote.
        CPicture expected = test.picture;
        CPicture actual = test.picture;
        reference(expected);
        fast(actual);
        // The comparison marks each channel by itself. countNonZero takes one channel only, so the
        // result is viewed as a single-channel picture three times as wide.
        const cv::Mat differs = expected.Pixels() != actual.Pixels();
        EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0) << test.name;
    }
}

// Working in place is fine here because f sees nothing but the pixel it replaces; filters that
// read other pixels need a copy of the original.
void ForEachPixel(CPicture& picture, const std::function<SRgb(SRgb)>& f) {
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            Put(picture, x, y, f(Get(picture, x, y)));
}

// ---- references ----

int ReferenceLightByte(int v, int nBrightness, int nContrast) {
    const float c = static_cast<float>(100 + nContrast) / 100.0f;
    const int b = nBrightness + 128;
    const float f = (static_cast<float>(v - 128) * c + static_cast<float>(b)) + 0.5f;
    return Clamp(static_cast<std::int64_t>(f));
}

void ReferenceLight(CPicture& picture, int nBrightness, int nContrast) {
    ForEachPixel(picture, [&](SRgb c) {
        return SRgb{ReferenceLightByte(c.r, nBrightness, nContrast),
                    ReferenceLightByte(c.g, nBrightness, nContrast),
                    ReferenceLightByte(c.b, nBrightness, nContrast)};
    });
}

// One channel of a colour from its hue in degrees: a ramp from m1 to m2 over the first 60, m2 up
// to 180, a ramp down to 240, then m1. Callers pass a hue of 0 to 360 shifted by at most 120, so a
// single turn added or taken off is enough. Exactly 360 is not wrapped, but it yields m1, just as
// 0 does.
float HueToRgb(float m1, float m2, float h) {
    if (h > 360.0f)
        h -= 360.0f;
    else if (h < 0.0f)
        h += 360.0f;
    if (h < 60.0f)
        return m1 + (m2 - m1) * h / 60.0f;
    if (h < 180.0f)
        return m2;
    if (h < 240.0f)
        return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    return m1;
}

// All three run from 0 to 255; for the hue, 255 stands for the full 360 degrees.
struct SHsl {
    int h, s, l;
};

// Integer arithmetic with rounding, by adding half the divisor before each division. Pure red
// gives L = (255 * 255 + 255) / 510 = 128, S = 255 and H = 0.
SHsl ReferenceRgbToHsl(SRgb c) {
    const int mx = std::max({c.r, c.g, c.b});
    const int mn = std::min({c.r, c.g, c.b});
    const int L = ((mx + mn) * 255 + 255) / 510;
    int S = 0;
    // A grey has no hue of its own and gets 170, which is 240 degrees, blue. It matters as soon as
    // saturation is added to a grey.
    int H = 170;
    if (mx != mn) {
        const int d = mx - mn;
        const int s = mx + mn;
        // Neither divisor can be 0 here: the channels differ, so their sum is above 0 and below
        // 510.
        S = L <= 127 ? (255 * d + s / 2) / s : (255 * d + (510 - s) / 2) / (510 - s);
        // How far each channel lies below the largest, scaled to 0 to 42, about a sixth of the hue
        // circle. At least one of the three is 0.
        const int rd = (42 * (mx - c.r) + d / 2) / d;
        const int gd = (42 * (mx - c.g) + d / 2) / d;
        const int bd = (42 * (mx - c.b) + d / 2) / d;
        // On a tie red goes before green and green before blue, so the order of the tests is part
        // of the result. For (255, 0, 128), bd is 21 and gd is 42, so H is -21, which the byte
        // below turns into 235.
        if (c.r == mx)
            H = bd - gd;
        else if (c.g == mx)
            H = 85 + rd - bd;
        else
            H = 170 + gd - rd;
        H = static_cast<std::uint8_t>(H); // a byte: wraps modulo 256
    }
    return {H, S, L};
}

// The inverse of ReferenceRgbToHsl, but in single precision and cutting off instead of rounding,
// so going there and back can change a colour slightly.
SRgb ReferenceHslToRgb(SHsl hsl) {
    const float h = static_cast<float>(hsl.h * 360) / 255.0f;
    const float s = static_cast<float>(hsl.s) / 255.0f;
    const float l = static_cast<float>(hsl.l) / 255.0f;
    // Without saturation the hue has no say, and the three channels equal the lightness.
    if (hsl.s == 0) {
        const int v = static_cast<int>(l * 255.0f);
        return {v, v, v};
    }
    // m2 is the highest and m1 the lowest channel value, lying evenly around l; red, green and
    // blue read the same curve 120 degrees apart.
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    return {static_cast<int>(HueToRgb(m1, m2, h + 120.0f) * 255.0f),
            static_cast<int>(HueToRgb(m1, m2, h) * 255.0f),
            static_cast<int>(HueToRgb(m1, m2, h - 120.0f) * 255.0f)};
}

// The saturation is added on the scale of 0 to 255, not as a percentage. Even an addition of 0
// passes through both conversions.
SRgb ReferenceSaturateHsl(SRgb c, int nSaturation) {
    SHsl hsl = ReferenceRgbToHsl(c);
    hsl.s = Clamp(hsl.s + nSaturation);
    return ReferenceHslToRgb(hsl);
}

// Scales the colour differences around their neutral value 128 and keeps the luminance. At -100
// the table gives 128 for every entry and the picture turns grey; at 25 an entry of 200 becomes 72
// * 1.25 + 128.5, cut to 218. A grey has U = V = 128 and stays grey at any setting, unlike in the
// other colour space.
SRgb ReferenceSaturateYuv(SRgb c, int nSaturation) {
    const float r = c.r, g = c.g, b = c.b;
    const int Y = Clamp(static_cast<int>(0.299f * r + 0.587f * g + 0.114f * b));
    const int U = Clamp(static_cast<int>((b - Y) * 0.565f + 128));
    const int V = Clamp(static_cast<int>((r - Y) * 0.713f + 128));
    const auto table = [&](int i) {
        return Clamp(
            static_cast<int>(static_cast<float>((i - 128) * (100 + nSaturation)) / 100 + 128.5f));
    };
    const float u = static_cast<float>(table(U) - 128);
    const float v = static_cast<float>(table(V) - 128);
    const float fy = static_cast<float>(Y);
    return {Clamp(static_cast<int>(fy + 1.403f * v)),
            Clamp(static_cast<int>(fy - 0.344f * u - 0.714f * v)),
            Clamp(static_cast<int>(fy + 1.770f * u))};
}

// A plain weighted sum over the neighbourhood. The weights are taken in 64 bits because the test
// kernels hold values of 2000000000, which times 255 is far beyond 32 bits.
void ReferenceFilter(CPicture& picture, const std::vector<int>& kernel, int nSize, int nFactor,
                     int nOffset) {
    // The sums must read the picture as it was; without the copy, later pixels would see
    // neighbours already filtered.
    const CPicture original = picture;
    // For an even size the window leans to the lower side: with size 2 it covers x - 1 and x.
    const int k2 = nSize / 2;
    std::int64_t nTotal = 0;
    for (int k : kernel)
        nTotal += k;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            std::int64_t r = 0, g = 0, b = 0, nCurrent = 0;
            for (int a = 0; a < nSize; ++a)
                for (int c = 0; c < nSize; ++c) {
                    const int sx = x + c - k2;
                    const int sy = y + a - k2;
                    // Neighbours off the picture are left out, not replaced, and their weights do
                    // not count towards nCurrent.
                    if (sx < 0 || sy < 0 || sx >= picture.GetWidth() || sy >= picture.GetHeight())
                        continue;
                    const std::int64_t w = kernel[a * nSize + c];
                    const SRgb p = Get(original, sx, sy);
                    r += w * p.r;
                    g += w * p.g;
                    b += w * p.b;
                    nCurrent += w;
                }
            // Three cases. A zero divisor or weights that cancel out leave the sum undivided. With
            // the full kernel inside, the factor divides it. At the border the sum is first scaled
            // up to the full weight: nine ones with factor -9 and offset 255 on a flat 100 sum to
            // 400 in a corner, and 400 * 9 / (4 * -9) + 255 = 155, the same as 900 / -9 + 255
            // inside.
            const auto finish = [&](std::int64_t s) {
                if (nFactor == 0 || nCurrent == 0)
                    return Clamp(s + nOffset);
                if (nCurrent == nTotal)
                    return Clamp(s / nFactor + nOffset);
                return Clamp((s * nTotal) / (nCurrent * nFactor) + nOffset);
            };
            Put(picture, x, y, {finish(r), finish(g), finish(b)});
        }
}

// Three draws per pixel, one for each channel, also when the level is 0. The fraction lies in 0 to
// 1, so a level of 50 gives offsets from -25 to 25, cut towards zero.
void ReferenceNoise(CPicture& picture, int nLevel, CRandomDraws& draws) {
    const auto offset = [&] {
        const float f = static_cast<float>(draws.Next()) / static_cast<float>(RAND_MAX);
        return static_cast<int>((f - 0.5) * nLevel);
    };
    // Bottom row first, left to right; red, green, blue.
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            SRgb c = Get(picture, x, y);
            c.r = Clamp(c.r + offset());
            c.g = Clamp(c.g + offset());
            c.b = Clamp(c.b + offset());
            Put(picture, x, y, c);
        }
}

// Works backwards: for each target pixel it finds the source pixel to copy, so no target stays
// empty. The types differ only in how they turn distance and angle into a source.
void ReferenceCircle(CPicture& picture, int nType, int nRadius, float fFactor) {
    // Sources can lie anywhere in the picture, also where a new pixel was already written.
    const CPicture original = picture;
    const int W = picture.GetWidth();
    const int H = picture.GetHeight();
    const int xmid = W / 2;
    const int ymid = H / 2;
    // Radius 0 means the distance from the centre to the corner, cut to a whole number: 5 for a
    // 9x7 picture with centre (4, 3).
    if (nRadius == 0)
        nRadius = static_cast<int>(std::sqrt(static_cast<float>(xmid * xmid + ymid * ymid)));
    // The factor is a divisor in type 2, so 0 is replaced.
    if (fFactor == 0.0f)
        fFactor = 1.0f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The vector points from the pixel to the centre, not outwards. A pixel to the right
            // therefore has the angle pi, and the source found with it lies on the opposite side.
            const int dx = xmid - x;
            const int dy = ymid - y;
            const double r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            // A pixel outside the radius keeps this -1 and ends at (0, 0) through the clamp below.
            // A negative radius has no pixel inside, so the whole picture takes that one colour.
            // In a 1x1 picture the default radius is 0, and this same test keeps the divisions by
            // nRadius from running.
            long sx = -1, sy = -1;
            if (r < nRadius) {
                const double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
                if (nType == 0 || nType == 1 || nType == 2) {
                    double rho = r, phi = angle;
                    // For r below the radius, type 0 draws the source nearer to the centre, type 1
                    // pushes it outwards, and type 2 keeps the distance but turns the angle
                    // further the farther out the pixel lies.
                    if (nType == 0)
                        rho = r * r / nRadius;
                    else if (nType == 1)
                        rho = std::sqrt(r * nRadius);
                    else
                        phi = angle + r / fFactor;
                    // The casts cut towards zero, so the offset shrinks on both sides of the
                    // centre; rounding would pick other pixels.
                    sx = xmid + static_cast<long>(rho * std::cos(phi));
                    sy = ymid - static_cast<long>(rho * std::sin(phi));
                } else if (nType == 3) {
                    // The absolute angle runs from 0 to pi, so only the left half of the picture
                    // serves as source; the distance picks the row.
                    sx = static_cast<long>(std::fabs(angle) * W / 6.2831852);
                    sy = static_cast<long>(r * H / nRadius);
                } else {
                    // Shifts the column by -16 to 15, repeating every 32 columns: column 20 reads
                    // 20 + 20 - 16 = 24.
                    sx = x + x % 32 - 16;
                    sy = y;
                }
            }
            // The mend: the nearest edge pixel rather than pixel (0, 0).
            sx = std::clamp<long>(sx, 0, W - 1);
            sy = std::clamp<long>(sy, 0, H - 1);
            Put(picture, x, y, Get(original, static_cast<int>(sx), static_cast<int>(sy)));
        }
}

// ---- equality with the references ----

TEST(PictureFiltersTest, LightMatchesReference) {
    // The cases include contrast -100, where the input drops out and a brightness of -255 leaves
    // black, and both settings at 0.
    const int cases[][2] = {{0, 0}, {20, 50}, {-124, -93}, {255, 100}, {-255, -100}, {37, -11}};
    for (const auto& c : cases)
        ExpectSameAsReference([&](CPicture& p) { p.Light(c[0], c[1]); },
                              [&](CPicture& p) { ReferenceLight(p, c[0], c[1]); });
}

TEST(PictureFiltersTest, SaturateMatchesReferenceInBothColourSpaces) {
    // Includes -100, which removes all colour in the second space but only takes 100 off the
    // saturation in the first, and 0, which is not the identity in the first.
    for (int nSaturation : {-255, -100, -30, 0, 25, 100, 255})
        for (int nSpace : {1, 2})
            ExpectSameAsReference([&](CPicture& p) { p.Saturate(nSaturation, nSpace); },
                                  [&](CPicture& p) {
                                      ForEachPixel(p, [&](SRgb c) {
                                          return nSpace == 1 ? ReferenceSaturateHsl(c, nSaturation)
                                                             : ReferenceSaturateYuv(c, nSaturation);
                                      });
                                  });
}

TEST(PictureFiltersTest, SaturateHslMatchesReferenceOnEveryColour) {
    // All 2^24 colours, at the sepia filter's value.
    CPicture picture = MakePicture(4096, 4096, [](int x, int y) {
        // 4096 * 4096 is 2^24, so the pixel number itself, split into three bytes, gives each
        // colour exactly once.
        const int n = y * 4096 + x;
        return SRgb{n >> 16, (n >> 8) & 255, n & 255};
    });
    for (int nSaturation : {-100}) {
        CPicture actual = picture;
        actual.Saturate(nSaturation, 1);
        // Mismatches are counted and checked once, rather than with an assertion for each of 16
        // million pixels.
        int nMismatches = 0;
        for (int y = 0; y < 4096; ++y)
            for (int x = 0; x < 4096; ++x) {
                const SRgb expected = ReferenceSaturateHsl(Get(picture, x, y), nSaturation);
                const SRgb got = Get(actual, x, y);
                nMismatches += expected.r != got.r || expected.g != got.g || expected.b != got.b;
            }
        EXPECT_EQ(nMismatches, 0) << "saturation " << nSaturation;
    }
}

TEST(PictureFiltersTest, ShiftRgbMatchesReference) {
    // Shifts beyond 255 in either direction must saturate: 300 turns any value into 255, -300 into
    // 0.
    const int cases[][3] = {{60, 20, 0}, {-40, 300, -300}, {0, 0, 0}, {255, -255, 1}};
    for (const auto& c : cases)
        ExpectSameAsReference(
            [&](CPicture& p) { p.ShiftRGB(c[0], c[1], c[2]); },
            [&](CPicture& p) {
                ForEachPixel(p, [&](SRgb v) {
                    return SRgb{Clamp(v.r + c[0]), Clamp(v.g + c[1]), Clamp(v.b + c[2])};
                });
            });
}

TEST(PictureFiltersTest, FilterMatchesReference) {
    struct SKernel {
        std::vector<int> values;
        int nSize, nFactor, nOffset;
    };
    std::vector<int> ramp5(25);
    // Mixed weights from -5 to 5: -5, 2, -2, ... Each run of 11 cancels out, so the total of the
    // 25 is that of the last three, -5.
    for (int i = 0; i < 25; ++i)
        ramp5[i] = (i * 7) % 11 - 5;
    const SKernel kernels[] = {
        {{0, 0, -1, 0, 0, 0, 1, 0, 0}, 3, -1, 127}, // emboss
        {{1, 1, 1, 1, 8, 1, 1, 1, 1}, 3, 16, 0},    // soften
        {{-1, -1, -1, -1, 15, -1, -1, -1, -1}, 3, 7, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 45, 0},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, -9, 255},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 0, 0},
        {{1, 2, 3, 4}, 2, 3, 1},
        {ramp5, 5, 3, -20},
        {std::vector<int>(25, 1), 5, 0, 0},
        {{5}, 1, 2, 0},
        {{1000000, -3, 7, 2000000000, 1, 1, -2000000000, 0, 9}, 3, 12345, 7}, // huge weights
    };
    // Between them the kernels reach each way of finishing a sum: a factor of 0, weights that
    // cancel, the full kernel, and the scaled border. Sizes 1 and 2 check windows with no
    // neighbours and with no middle.
    for (const SKernel& k : kernels)
        ExpectSameAsReference(
            [&](CPicture& p) { p.Filter(k.values.data(), k.nSize, k.nFactor, k.nOffset); },
            [&](CPicture& p) { ReferenceFilter(p, k.values, k.nSize, k.nFactor, k.nOffset); });
}

TEST(PictureFiltersTest, NoiseMatchesReferenceAndItsDrawOrder) {
    // Up to 255 the offsets fit a byte and the rows are drawn side by side; beyond, one by one.
    for (int nLevel : {0, 50, -255, 255, 256, -1000}) {
        // Both generators start alike and run on through all 14 pictures, so one draw too many or
        // too few in one picture also spoils those after it.
        CRandomDraws fastDraws(42);
        CRandomDraws referenceDraws(42);
        ExpectSameAsReference([&](CPicture& p) { p.Noise(nLevel, fastDraws); },
                              [&](CPicture& p) { ReferenceNoise(p, nLevel, referenceDraws); });
    }
}

TEST(RandomDrawsTest, JumpLandsWhereDrawingWould) {
    for (std::uint64_t nSteps : {0u, 1u, 3u, 1440u, 100003u}) {
        // A jump of 0 must leave the state alone; 1440 is 480 pixels times three draws, one row of
        // the largest test picture.
        const CDrawJump jump(nSteps);
        for (std::uint64_t nSeed : {0u, 7u, 0xFFFFFFFFu}) {
            CRandomDraws draws(nSeed);
            // The jump is taken from the starting state, so it has to be computed before the loop
            // moves the generator on.
            const std::uint64_t nJumped = jump.Apply(draws.GetState());
            for (std::uint64_t i = 0; i < nSteps; ++i)
                draws.Next();
            EXPECT_EQ(nJumped, draws.GetState()) << nSteps << " steps from seed " << nSeed;
        }
    }
}

TEST(PictureFiltersTest, CircleTransformMatchesReference) {
    struct SCase {
        int nType, nRadius;
        float fFactor;
    };
    // Besides each type with the default radius: a factor of 0, a negative factor, a radius
    // smaller than most pictures, one below zero with no pixel inside, and one that covers even
    // the largest picture.
    const SCase cases[] = {{0, 0, 100.0f}, {1, 0, 100.0f}, {2, 0, 100.0f}, {3, 0, 100.0f},
                           {4, 0, 1.0f},   {2, 0, 0.0f},   {2, 20, -7.5f}, {0, 5, 1.0f},
                           {1, 20, 1.0f},  {3, -3, 1.0f},  {4, 1000, 1.0f}};
    for (const SCase& c : cases) {
        // Twice: the second call runs from the cached table.
        for (int nPass = 0; nPass < 2; ++nPass)
            ExpectSameAsReference(
                [&](CPicture& p) { p.CircleTransform(c.nType, c.nRadius, c.fFactor); },
                [&](CPicture& p) { ReferenceCircle(p, c.nType, c.nRadius, c.fFactor); });
    }
    // Types outside 0-4 are the glass.
    ExpectSameAsReference([](CPicture& p) { p.CircleTransform(9, 0, 1.0f); },
                          [](CPicture& p) { ReferenceCircle(p, 4, 0, 1.0f); });
}

// ---- known results ----

TEST(PictureFiltersTest, LightKnownValues) {
    const int values[][4] = {// brightness, contrast, input, output
                             {-124, -93, 78, 1}, {20, 50, 0, 0},     {20, 50, 100, 106},
                             {20, 50, 128, 148}, {20, 50, 129, 150}, {20, 50, 200, 255}};
    for (const auto& v : values) {
        // A flat picture, read at its last pixel, so the end of the row and of the picture are
        // covered too. The first row works out as (78 - 128) * 0.07 + 4 + 0.5 = 1.
        CPicture picture = MakePicture(3, 2, [&](int, int) { return SRgb{v[2], v[2], v[2]}; });
        ASSERT_TRUE(picture.Light(v[0], v[1]));
        EXPECT_EQ(Get(picture, 2, 1).g, v[3]) << v[0] << "," << v[1] << " on " << v[2];
    }
}

TEST(PictureFiltersTest, SaturateKnownValues) {
    struct SCase {
        SRgb input;
        int nSaturation;
        SRgb output;
    };
    // The grey becomes hue 170, saturation 100, lightness 100, so blue takes m2, 139, and the
    // others m1, 60. Red has lightness 128, just over the middle, which leaves m1 = 2 * 128 / 255
    // - 1, one step above black, for green and blue. The colour (128, 64, 64) has saturation 85,
    // so taking off 100 stops at 0 and leaves its lightness, 96.
    const SCase cases[] = {{{100, 100, 100}, 100, {60, 60, 139}}, // greys turn blue
                           {{255, 0, 0}, 0, {254, 1, 1}},         // not the identity at 0
                           {{255, 0, 0}, -100, {205, 50, 50}},
                           {{128, 64, 64}, -100, {96, 96, 96}},
                           {{100, 100, 100}, -100, {100, 100, 100}},
                           {{0, 0, 0}, -100, {0, 0, 0}}};
    for (const SCase& c : cases) {
        CPicture picture = MakePicture(1, 1, [&](int, int) { return c.input; });
        ASSERT_TRUE(picture.Saturate(c.nSaturation, 1));
        const SRgb got = Get(picture, 0, 0);
        EXPECT_EQ(got.r, c.output.r);
        EXPECT_EQ(got.g, c.output.g);
        EXPECT_EQ(got.b, c.output.b);
    }
    // Colour space 3 does not exist: the call fails and the pixel keeps its colour.
    CPicture picture = MakePicture(1, 1, [](int, int) { return SRgb{1, 2, 3}; });
    EXPECT_FALSE(picture.Saturate(10, 3));
    EXPECT_EQ(Get(picture, 0, 0).b, 3);
}

TEST(PictureFiltersTest, EmbossFixtureHasFrameOf127) {
    // Only red varies. The kernel adds the pixel at (x - 1, y + 1) and subtracts the one at (x +
    // 1, y - 1), so the centre is (10 + 140) - (10 + 60) + 127 = 207. The weights total 0, so a
    // border pixel that sees just one of the two scales its sum by 0 and keeps the offset, 127.
    CPicture picture = MakePicture(3, 3, [](int x, int y) {
        return SRgb{10 + 30 * x + 70 * y, 0, 255};
    });
    const int emboss[] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
    ASSERT_TRUE(picture.Filter(emboss, 3, -1, 127));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const SRgb c = Get(picture, x, y);
            EXPECT_EQ(c.r, x == 1 && y == 1 ? 207 : 127) << x << "," << y;
            EXPECT_EQ(c.g, 127);
            EXPECT_EQ(c.b, 127);
        }
}

TEST(PictureFiltersTest, IdentityKernelAndBadKernels) {
    const int identity[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (const SNamedPicture& test : TestPictures()) {
        CPicture picture = test.picture;
        // The single weight sits on the pixel itself, which is always inside, so the border needs
        // no scaling and stays unchanged as well.
        ASSERT_TRUE(picture.Filter(identity, 3, 1, 0));
        const cv::Mat differs = picture.Pixels() != test.picture.Pixels();
        EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0) << test.name;
    }
    CPicture picture = CodedPicture(4, 4);
    // A missing kernel, a size of 0 and a picture without pixels are each refused.
    EXPECT_FALSE(picture.Filter(nullptr, 3, 1, 0));
    EXPECT_FALSE(picture.Filter(identity, 0, 1, 0));
    EXPECT_FALSE(CPicture().Filter(identity, 3, 1, 0));
}

TEST(PictureFiltersTest, PinchMirrorsTheCentreRowAndFillsTheFrameFromTheCorner) {
    CPicture picture = CodedPicture(5, 5);
    const CPicture original = picture;
    // Centre (2, 2), default radius sqrt(8) cut to 2. A pixel one step from the centre has rho =
    // sqrt(2), cut to one step on the other side: column 1 reads column 3. Pixels on the frame are
    // at least 2 away, not inside the radius, and take pixel (0, 0).
    ASSERT_TRUE(picture.CircleTransform(1));
    for (int x = 1; x <= 3; ++x)
        EXPECT_EQ(Get(picture, x, 2).r, Get(original, 4 - x, 2).r) << x;
    for (int i = 0; i < 5; ++i)
        for (const cv::Point p :
             {cv::Point(i, 0), cv::Point(i, 4), cv::Point(0, i), cv::Point(4, i)})
            EXPECT_EQ(Get(picture, p.x, p.y).g, Get(original, 0, 0).g) << p;
}

// Sources worked out by hand on a 9x7 picture: centre (4, 3), default radius 5, picture
// coordinates (row 0 at the bottom).
TEST(PictureFiltersTest, CircleTransformKnownSources) {
    struct SCase {
        const char* szName;
        int nType, nRadius;
        float fFactor;
        cv::Point target, source;
    };
    const SCase cases[] = {
        // r 2 and 4 to the right, angle pi: rho = r * r / 5 = 0.8 and 3.2, mirrored and truncated.
        {"bulge near", 0, 0, 1.0f, {6, 3}, {4, 3}},
        {"bulge far", 0, 0, 1.0f, {8, 3}, {1, 3}},
        // r 3 above, angle -pi/2: rho 1.8, sy = 3 - trunc(-1.8).
        {"bulge above", 0, 0, 1.0f, {4, 6}, {4, 4}},
        // rho = sqrt(r * 5): 3.16 and 4.47.
        {"pinch near", 1, 0, 1.0f, {6, 3}, {1, 3}},
        {"pinch far", 1, 0, 1.0f, {8, 3}, {0, 3}},
        // phi = pi + 2: (2 cos, 2 sin) = (0.83, -1.82).
        {"swirl right", 2, 0, 1.0f, {6, 3}, {4, 4}},
        // phi = -pi/2 + 2: (1.82, 0.83).
        {"swirl above", 2, 0, 1.0f, {4, 5}, {5, 3}},
        // sx = trunc(|angle| * 9 / 6.2831852), sy = trunc(r * 7 / 5).
        {"polar right", 3, 0, 1.0f, {6, 3}, {4, 2}},
        {"polar above", 3, 0, 1.0f, {4, 6}, {2, 4}},
        // r 4 is not inside radius 3: the bottom-left pixel.
        {"outside the radius", 0, 3, 1.0f, {8, 3}, {0, 0}},
    };
    // The coded picture lets a colour be traced to the pixel it came from, so comparing colours
    // checks the source coordinates.
    const CPicture original = CodedPicture(9, 7);
    for (const SCase& c : cases) {
        CPicture picture = original;
        ASSERT_TRUE(picture.CircleTransform(c.nType, c.nRadius, c.fFactor));
        const SRgb got = Get(picture, c.target.x, c.target.y);
        const SRgb expected = Get(original, c.source.x, c.source.y);
        EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b) << c.szName;
    }
}

TEST(PictureFiltersTest, GlassTakesTheNearestEdgePixelForSourcesOffThePicture) {
    CPicture picture = CodedPicture(64, 3);
    const CPicture original = picture;
    // A radius of 1000 puts the whole picture inside, so no pixel takes the corner colour for
    // lying outside.
    ASSERT_TRUE(picture.CircleTransform(4, 1000));
    // Column 60 looks 12 pixels beyond the right edge, column 2 14 pixels before the left one.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Get(picture, 60, y).r, Get(original, 63, y).r);
        EXPECT_EQ(Get(picture, 63, y).b, Get(original, 63, y).b);
        EXPECT_EQ(Get(picture, 2, y).g, Get(original, 0, y).g);
        EXPECT_EQ(Get(picture, 20, y).g, Get(original, 24, y).g);
    }
}

TEST(PictureFiltersTest, InvalidPictureIsRefused) {
    // A default-constructed picture holds no pixels, and each filter reports that with false.
    CPicture picture;
    EXPECT_FALSE(picture.Light(1, 1));
    EXPECT_FALSE(picture.Saturate(1, 1));
    EXPECT_FALSE(picture.ShiftRGB(1, 1, 1));
    EXPECT_FALSE(picture.Noise(10));
    EXPECT_FALSE(picture.CircleTransform(0));
}

// ---- the vectorised colour loops ----

// Every input of each hue-saturation-lightness conversion, a block of 65536 at a time: the
// conversions hold for every colour and every saturation a filter may ask for.
using ThreePlanes = void (*)(const int*, const int*, const int*, int*, int*, int*, std::size_t);
using TripleReference = std::array<int, 3> (*)(int, int, int);

// Three input planes and three output planes. The first input is constant within a block while the
// other two run through their 65536 pairs, so 256 blocks cover all 2^24 triples without holding
// them in memory at once.
int CountMismatchesOnEveryTriple(ThreePlanes convert, TripleReference reference) {
    constexpr int BLOCK = 1 << 16;
    std::array<std::vector<int>, 6> planes;
    for (std::vector<int>& plane : planes)
        plane.resize(BLOCK);
    int nMismatches = 0;
    for (int a = 0; a < 256; ++a) {
        for (int i = 0; i < BLOCK; ++i) {
            planes[0][i] = a;
            planes[1][i] = i >> 8;
            planes[2][i] = i & 255;
        }
        convert(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                planes[4].data(), planes[5].data(), BLOCK);
        // The inputs are read again for the reference after the conversion; each triple counts
        // once, however many of its three values differ.
        for (int i = 0; i < BLOCK; ++i)
            nMismatches += reference(a, planes[1][i], planes[2][i]) !=
                           std::array<int, 3>{planes[3][i], planes[4][i], planes[5][i]};
    }
    return nMismatches;
}

TEST(ColourKernelsTest, RgbToHslMatchesReferenceOnEveryColour) {
    EXPECT_EQ(CountMismatchesOnEveryTriple(RgbToHsl,
                                           [](int r, int g, int b) {
                                               const SHsl hsl = ReferenceRgbToHsl({r, g, b});
                                               return std::array<int, 3>{hsl.h, hsl.s, hsl.l};
                                           }),
              0);
}

TEST(ColourKernelsTest, HslToRgbMatchesReferenceOnEveryTriple) {
    // This includes triples that no colour converts to, such as saturation 0 with hue 0, but that
    // a changed saturation can produce.
    EXPECT_EQ(CountMismatchesOnEveryTriple(HslToRgb,
                                           [](int h, int s, int l) {
                                               const SRgb rgb = ReferenceHslToRgb({h, s, l});
                                               return std::array<int, 3>{rgb.r, rgb.g, rgb.b};
                                           }),
              0);
}

// The chained steps on whole pictures (several chunks, short tails) and on a region whose rows
// are not contiguous, against the filters applied one after the other.
TEST(ColourKernelsTest, ChainedStepsMatchTheFiltersInTurn) {
    struct SCase {
        std::string szName;
        SColourSteps steps;
    };
    // The steps run in the order light, saturation, shift, each with its own switch. The rows turn
    // on two, two, three and one of them.
    const SCase cases[] = {
        {"light and saturation", {true, 20, 50, true, 30, false, 0, 0, 0}},
        {"sepia", {false, 0, 0, true, -100, true, 60, 20, 0}},
        {"everything", {true, -124, -93, true, 255, true, -40, 300, -300}},
        {"light alone", {true, 37, -11, false, 0, false, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        const SColourSteps& steps = c.steps;
        // The order matters, because each step clamps to 0 to 255 before the next one starts.
        // Saturation and shift may share one pass over the picture, since both look at a single
        // pixel.
        const auto reference = [&](CPicture& p) {
            if (steps.bLight)
                ReferenceLight(p, steps.nBrightness, steps.nContrast);
            ForEachPixel(p, [&](SRgb v) {
                if (steps.bSaturate)
                    v = ReferenceSaturateHsl(v, steps.nSaturation);
                if (steps.bShift)
                    v = {Clamp(v.r + steps.nShiftRed), Clamp(v.g + steps.nShiftGreen),
                         Clamp(v.b + steps.nShiftBlue)};
                return v;
            });
        };
        ExpectSameAsReference([&](CPicture& p) { ApplyColourSteps(p.Pixels(), steps); }, reference);

        // Only the region changes.
        const CPicture original = RandomPicture(40, 30, 99);
        // Columns 3 to 33 and rows 2 to 26 of a 40x30 picture, so there is a margin on each side
        // in which a write past a row would be seen.
        const cv::Rect inside(3, 2, 31, 25);
        CPicture actual = original;
        // The region is a view onto the pixels of actual, not a copy; its rows are 31 pixels long
        // but still lie 40 pixels apart.
        cv::Mat region = actual.Pixels()(inside);
        ApplyColourSteps(region, steps);
        CPicture filtered = original;
        reference(filtered);
        // The clone is needed because copying a cv::Mat shares its pixels, and the next copy would
        // write into original. The expected picture is the original with just the rectangle taken
        // from the fully filtered one.
        cv::Mat expected = original.Pixels().clone();
        filtered.Pixels()(inside).copyTo(expected(inside));
        const cv::Mat differs = actual.Pixels() != expected;
        EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0) << c.szName;
    }
}

} // namespace
} // namespace mirava
