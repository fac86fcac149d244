/*
 * Carries colours and alpha between the two row orders by flipping vertically. The images returned
 * own their pixels, so they stay valid when the picture changes.
 */
#include "effects/kinds/PictureConversions.h"

#include <algorithm>

namespace mirava {

cv::Mat PictureToImage(const CPicture& picture) {
    cv::Mat image;
    if (picture.IsValid())
        cv::flip(picture.Pixels(), image, 0);
    return image;
}

cv::Mat AlphaToMask(const CPicture& picture) {
    if (!picture.IsValid())
        return {};
    // Used as an opacity mask, these zeros make a picture without alpha fully transparent, not
    // opaque.
    if (!picture.HasAlpha())
        return cv::Mat::zeros(picture.GetHeight(), picture.GetWidth(), CV_8UC1);
    cv::Mat mask;
    cv::flip(picture.Alpha(), mask, 0);
    return mask;
}

bool FrameToPicture(const cv::Mat& image, CPicture& picture) {
    if (image.type() != CV_8UC3) {
        picture.Clear();
        return false;
    }
    // The step is passed along because rows may lie further apart than their pixels need, as in a
    // region of a larger image.
    return picture.CreateFromArray(image.data, image.cols, image.rows, 24,
                                   static_cast<int>(image.step), true);
}

void PictureIntoImage(const CPicture& picture, cv::Mat& image) {
    if (!picture.IsValid() || image.empty() || image.type() != CV_8UC3)
        return;
    const int nWidth = std::min(image.cols, picture.GetWidth());
    const int nHeight = std::min(image.rows, picture.GetHeight());
    if (nWidth < image.cols || nHeight < image.rows) {
        const SPixelColor outside = picture.GetPixelColor(-1, -1);
        // Fills the whole image, so it has to come before the copy below.
        image.setTo(cv::Scalar(outside.nBlue, outside.nGreen, outside.nRed));
    }
    // Image row y shows picture row (picture height - 1 - y): the picture's top rows.
    const cv::Mat top =
        picture.Pixels()(cv::Rect(0, picture.GetHeight() - nHeight, nWidth, nHeight));
    // With a picture 100 rows high and an image of 60, picture rows 40 to 99 are copied and row 99
    // lands in image row 0.
    cv::Mat target = image(cv::Rect(0, 0, nWidth, nHeight));
    cv::flip(top, target, 0);
}

} // namespace mirava
