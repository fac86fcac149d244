// mirava-bmp: turns a rendered PNG into the 24-bit BMP that the skin and the thumbnails use.
// Transparent parts are laid over a background colour, since the BMP keeps no alpha.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr const char* USAGE =
    "usage: mirava-bmp IN.png OUT.bmp [--size WxH] [--background RRGGBB]\n"
    "Lays the picture over the background colour (default 000000), scales it to WxH when given\n"
    "(area averaging), and writes it as a 24-bit BMP.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "mirava-bmp: %s\n", message.c_str());
    return 1;
}

// Accepts text such as "640x480": sscanf must fill all three parts, the middle one must be a
// lower-case x, and both numbers must be above 0. `size` is written only on success.
bool ParseSize(const std::string& text, cv::Size& size) {
    int nWidth = 0;
    int nHeight = 0;
    char cSeparator = 0;
    if (std::sscanf(text.c_str(), "%d%c%d", &nWidth, &cSeparator, &nHeight) != 3 ||
        cSeparator != 'x' || nWidth <= 0 || nHeight <= 0)
        return false;
    size = {nWidth, nHeight};
    return true;
}

// The digits are checked before strtoul, which by itself would also take a sign, leading blanks or
// a 0x prefix. The bytes are stored in OpenCV's blue-green-red order: "ff8000" becomes 0xff8000
// and gives {0, 128, 255}.
bool ParseColour(const std::string& text, cv::Vec3b& colour) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long nRgb = std::strtoul(text.c_str(), nullptr, 16);
    colour = {static_cast<uchar>(nRgb & 0xff), static_cast<uchar>((nRgb >> 8) & 0xff),
              static_cast<uchar>(nRgb >> 16)};
    return true;
}

// Straight (not premultiplied) alpha over an opaque background.
cv::Mat Flatten(const cv::Mat& picture, const cv::Vec3b& background) {
    if (picture.channels() == 3)
        return picture;
    cv::Mat colour;
    cv::Mat alpha;
    cv::cvtColor(picture, colour, cv::COLOR_BGRA2BGR);
    cv::extractChannel(picture, alpha, 3);
    cv::Mat colourF;
    cv::Mat alphaF;
    colour.convertTo(colourF, CV_32FC3);
    // mul() works element by element on matrices of the same type, so the single alpha channel is
    // repeated for blue, green and red.
    cv::cvtColor(alpha, alphaF, cv::COLOR_GRAY2BGR);
    alphaF.convertTo(alphaF, CV_32FC3, 1.0 / 255.0);
    const cv::Mat backgroundF(picture.size(), CV_32FC3,
                              cv::Scalar(background[0], background[1], background[2]));
    // Worked for one channel: colour 200 with alpha 128 over background 100 gives 200 * 0.502 +
    // 100 * 0.498 = 150.2, stored as 150.
    cv::Mat result = colourF.mul(alphaF) + backgroundF.mul(cv::Scalar::all(1.0) - alphaF);
    result.convertTo(colour, CV_8UC3);
    return colour;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Fail(std::string("missing arguments\n") + USAGE);
    const std::string input = argv[1];
    const std::string output = argv[2];
    cv::Size size;
    cv::Vec3b background{0, 0, 0};
    // A value that fails to parse falls through to the last branch, so the message names the
    // option. When an option is repeated, the last one counts.
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (option == "--size" && bHasValue && ParseSize(argv[i + 1], size))
            ++i;
        else if (option == "--background" && bHasValue && ParseColour(argv[i + 1], background))
            ++i;
        else
            return Fail("unexpected or malformed argument '" + option + "'\n" + USAGE);
    }

    // IMREAD_UNCHANGED keeps the alpha channel, which the default mode would drop before Flatten()
    // could use it.
    const cv::Mat picture = cv::imread(input, cv::IMREAD_UNCHANGED);
    if (picture.empty() || picture.depth() != CV_8U ||
        (picture.channels() != 3 && picture.channels() != 4))
        return Fail("cannot read '" + input + "' as an 8-bit colour picture");
    cv::Mat flat = Flatten(picture, background);
    // Scaling comes after flattening, so hidden colours of transparent pixels cannot mix into the
    // edges. Without --size, `size` is still empty and the picture keeps its own size.
    if (!size.empty() && size != flat.size()) {
        cv::Mat scaled;
        cv::resize(flat, scaled, size, 0, 0, cv::INTER_AREA);
        flat = scaled;
    }
    if (!cv::imwrite(output, flat))
        return Fail("cannot write '" + output + "'");
    return 0;
}
