#pragma once

#include "controls/GridCell.h"

namespace mirava {

// One effect thumbnail of the browser: the picture centred on a light grey cell that turns blue
// grey while lifted.
class CThumbnailButton : public CGridCell {
    Q_OBJECT

public:
    CThumbnailButton(const QString& szPath, int nPictureWidth, int nPictureHeight,
                     QWidget* pParent = nullptr);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

} // namespace mirava
