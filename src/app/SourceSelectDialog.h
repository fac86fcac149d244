#pragma once

#include "controls/HoverButton.h"

#include <optional>

#include <QComboBox>
#include <QDialog>
#include <QPixmap>
#include <QStringList>

namespace mirava {

class IDesktop;

// Skin files of the source dialog.
inline constexpr char SOURCE_BACKGROUND_FILE[] = "back_source.bmp";
inline constexpr char SOURCE_OK_SKIN[] = "ok";
inline constexpr char SOURCE_CANCEL_SKIN[] = "cancel";
inline constexpr int SOURCE_WIDTH = 500;
inline constexpr int SOURCE_HEIGHT = 299;
inline constexpr int SOURCE_CORNER = 10;

// "Webcam Source Select": a frameless modal dialog with the cameras in a combo box, the first
// one selected, and skinned "ok" and "cancel" buttons. A press anywhere on its own surface
// moves it. UI thread only.
class CSourceSelectDialog : public QDialog {
    Q_OBJECT

public:
    CSourceSelectDialog(const QStringList& names, const QString& szSkinDir, IDesktop& desktop,
                        QWidget* pParent);

    // After "ok": the list index chosen; none when the text in the box names no listed camera.
    std::optional<int> GetSelectedIndex() const { return m_nSelected; }

    QComboBox& GetList() { return m_list; }
    CHoverButton& GetOkButton() { return m_ok; }
    CHoverButton& GetCancelButton() { return m_cancel; }

protected:
    void showEvent(QShowEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    void OnOk();

    IDesktop& m_desktop;
    QPixmap m_background;
    QComboBox m_list;
    CHoverButton m_ok;
    CHoverButton m_cancel;
    QFont m_titleFont;
    QFont m_promptFont;
    std::optional<int> m_nSelected;
};

} // namespace mirava
