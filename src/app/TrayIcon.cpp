/*
 * Turns menu choices and clicks on the tray icon into one Command signal carrying a command id.
 * The constructor binds each menu entry to its id and routes the icon's activations to
 * OnActivated, which opens the menu or asks for the window.
 */
#include "app/TrayIcon.h"

#include "app/ControlIds.h"
#include "app/Texts.h"

#include <QCursor>

namespace mirava {

CTrayIcon::CTrayIcon(const QIcon& icon, QObject* pParent) : QObject(pParent), m_icon(icon) {
    m_icon.setToolTip(PRODUCT_NAME);
    const auto addItem = [this](const char* szText, int nId) {
        connect(m_menu.addAction(szText), &QAction::triggered, this,
                [this, nId] { emit Command(nId); });
    };
    addItem(MENU_QUIT, CMD_QUIT);
    addItem(MENU_SHOW_WINDOW, CMD_SHOW_WINDOW);
    m_menu.addSeparator();
    addItem(MENU_ABOUT, CMD_ABOUT);
    // The icon does not take ownership of the menu; m_icon is declared after m_menu, so it is
    // destroyed first.
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
}

void CTrayIcon::Add() {
    m_icon.show();
}

void CTrayIcon::Remove() {
    m_icon.hide();
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        m_menu.popup(QCursor::pos());
    else if (reason == QSystemTrayIcon::DoubleClick)
        emit Command(CMD_SHOW_WINDOW);
}

} // namespace mirava
