#include "controls/ThumbNailControl.h"

#include "controls/ThumbnailButton.h"

namespace mirava {

namespace {

// The picture's share of the cell, as the nearest single-precision number to 0.9 (so an 80 x 60
// cell gets a 71 x 53 picture).
int PictureSide(int nCellSide) {
    return static_cast<int>(static_cast<double>(nCellSide) * static_cast<double>(0.9f));
}

} // namespace

CThumbNailControl::CThumbNailControl(QWidget* pParent) : CCellGrid(pParent) {
}

bool CThumbNailControl::AddThumbnail(const QString& szPath) {
    auto* pThumbnail = new CThumbnailButton(szPath, PictureSide(CellWidth()),
                                            PictureSide(CellHeight()), viewport());
    return AddCell(pThumbnail);
}

CThumbnailButton* CThumbNailControl::GetThumbnail(int nIndex) const {
    return static_cast<CThumbnailButton*>(GetCell(nIndex));
}

void CThumbNailControl::ReportPress(CGridCell* pCell, Qt::MouseButton button) {
    auto* pThumbnail = static_cast<CThumbnailButton*>(pCell);
    if (button == Qt::LeftButton)
        emit ThumbnailLeftClicked(pThumbnail);
    else
        emit ThumbnailRightClicked(pThumbnail);
}

} // namespace mirava
