#pragma once

#include "controls/GridCell.h"

#include <QFont>

namespace mirava {

// One row of the current-effects table: a small copy of the effect's thumbnail and its file
// name, on a blue grey background while selected.
class CCustomButton : public CGridCell {
    Q_OBJECT

public:
    explicit CCustomButton(const QString& szPath, QWidget* pParent = nullptr);

    void SetSelected(bool bSelected);
    bool IsSelected() const { return m_bSelected; }
    // The file name of the path, extension and every dot included.
    const QString& GetLabel() const { return m_label; }

protected:
    void OnLeftHeld() override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool m_bSelected = false;
    QString m_label;
    QFont m_labelFont;
};

} // namespace mirava
