/*
 * Paints a grid row from its selected flag: a framed background, then the thumbnail with the file
 * name beside it. The base class calls OnLeftHeld when a left press sinks the cell, so the row
 * colours itself before the press is reported. Unselecting other rows is left to the table.
 */
#include "controls/CustomButton.h"

#include "controls/Windowing.h"

#include <QFileInfo>
#include <QPainter>

namespace mirava {

namespace {

// A row's thumbnail is loaded at this size and shown at half of it.
constexpr int ROW_PICTURE_WIDTH = 72;
constexpr int ROW_PICTURE_HEIGHT = 54;
const QRect ROW_PICTURE_AREA(2, 2, 36, 27);
const QPoint ROW_LABEL_ORIGIN(42, 7);
constexpr int ROW_FONT_HEIGHT = 14;

} // namespace

CCustomButton::CCustomButton(const QString& szPath, QWidget* pParent)
    : CGridCell(szPath, ROW_PICTURE_WIDTH, ROW_PICTURE_HEIGHT, pParent),
      m_label(QFileInfo(szPath).fileName()),
      m_labelFont(CreateSkinFont("MS Serif", ROW_FONT_HEIGHT, 0, QFont::Serif)) {
}

void CCustomButton::SetSelected(bool bSelected) {
    m_bSelected = bSelected;
    update();
}

void CCustomButton::OnLeftHeld() {
    SetSelected(true);
}

void CCustomButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The base class marks the widget as opaque to painting, so the fill must come before the
    // early return or a row without a picture would leave its pixels undefined.
    DrawFrame(painter, m_bSelected ? QColor(180, 190, 210) : QColor(250, 250, 250),
              QColor(200, 200, 200));
    if (!HasPicture())
        return;
    painter.setFont(m_labelFont);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(ROW_PICTURE_AREA, Picture());
    painter.setPen(Qt::black);
    painter.drawText(QRect(ROW_LABEL_ORIGIN, size()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, m_label);
}

} // namespace mirava
