/*
 * Passes each desktop request straight to Qt and keeps no state; a window move is skipped while
 * the widget has no native window handle.
 */
#include "app/Desktop.h"

#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

namespace mirava {

bool CSystemDesktop::IsSystemTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CSystemDesktop::StartSystemMove(QWidget& window) {
    if (QWindow* pHandle = window.windowHandle())
        pHandle->startSystemMove();
}

bool CSystemDesktop::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace mirava
