/*
 * Hands out one decoded picture; Open fills it through ReadPictureFile, and GrabFrame returns it.
 */
#include "capture/StillPictureSource.h"

#include "capture/PictureFile.h"

namespace mirava {

bool CStillPictureSource::Open(const std::string& szPath, std::string& problem) {
    return ReadPictureFile(szPath, m_picture, problem);
}

} // namespace mirava
