#pragma once

#include "controls/CellGrid.h"
#include "controls/ThumbnailButton.h"

#include <QString>

namespace mirava {

// The effect picker: a scrolling grid with one thumbnail per effect of the chosen category.
// Pressing a thumbnail reports it to the owner, which adds the effect and then calls
// CancelHover on it. UI thread only.
class CThumbNailControl : public CCellGrid {
    Q_OBJECT

public:
    explicit CThumbNailControl(QWidget* pParent = nullptr);

    // Adds a thumbnail for the bitmap file at `szPath`, its picture scaled to nine tenths of the
    // cell; a file that is not a readable bitmap adds nothing and returns false.
    bool AddThumbnail(const QString& szPath);
    CThumbnailButton* GetThumbnail(int nIndex) const;

signals:
    void ThumbnailLeftClicked(mirava::CThumbnailButton* pThumbnail);
    void ThumbnailRightClicked(mirava::CThumbnailButton* pThumbnail);

protected:
    void ReportPress(CGridCell* pCell, Qt::MouseButton button) override;
};

} // namespace mirava
