// mirava-bleed: prepares a rendered PNG for the overlay kinds, which scale colour and alpha
// separately. Renderers leave fully transparent pixels black, so scaling would mix that black
// into the soft edges (a dark fringe); this tool gives every fully transparent pixel near the
// picture the colour of the nearest visible one. Alpha and visible pixels stay as they are.

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr const char* USAGE =
    "usage: mirava-bleed IN.png OUT.png\n"
    "Fills fully transparent pixels within BLEED_REACH pixels of the picture with the colour of\n"
    "the nearest visible pixel, so scaling leaves no dark fringe on soft edges. Writes alpha\n"
    "also for an opaque picture, since the overlays take their opacity from it.\n";

// As far as bilinear scaling reaches (one pixel) and a little more; farther would only make
// the file larger.
constexpr float BLEED_REACH = 2.0f;

int Fail(const std::string& message) {
    std::fprintf(stderr, "mirava-bleed: %s\n", message.c_str());
    return 1;
}

void Bleed(cv::Mat& picture) {
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    // Distance of each transparent pixel to the nearest visible one, labelled by that pixel.
    const cv::Mat transparent = alpha == 0;
    if (cv::countNonZero(transparent) == 0 || cv::countNonZero(alpha) == 0)
        return;
    cv::Mat distance;
    cv::Mat labels;
    cv::distanceTransform(transparent, distance, labels, cv::DIST_L2, cv::DIST_MASK_5,
                          cv::DIST_LABEL_PIXEL);
    // Each visible pixel carries its own label: label -> its colour.
    std::vector<cv::Vec4b> colours(static_cast<std::size_t>(picture.total()) + 1);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            if (alpha.at<uchar>(y, x) != 0)
                colours[static_cast<std::size_t>(labels.at<int>(y, x))] =
                    picture.at<cv::Vec4b>(y, x);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            if (alpha.at<uchar>(y, x) == 0 && distance.at<float>(y, x) <= BLEED_REACH) {
                const cv::Vec4b& colour = colours[static_cast<std::size_t>(labels.at<int>(y, x))];
                picture.at<cv::Vec4b>(y, x) = {colour[0], colour[1], colour[2], 0};
            }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Fail(std::string("needs exactly two arguments\n") + USAGE);
    cv::Mat picture = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
    if (picture.type() == CV_8UC3)
        cv::cvtColor(picture, picture, cv::COLOR_BGR2BGRA);
    if (picture.empty() || picture.type() != CV_8UC4)
        return Fail(std::string("cannot read '") + argv[1] + "' as an 8-bit colour picture");
    Bleed(picture);
    if (!cv::imwrite(argv[2], picture, {cv::IMWRITE_PNG_COMPRESSION, 9}))
        return Fail(std::string("cannot write '") + argv[2] + "'");
    return 0;
}
