#pragma once

#include "app/Desktop.h"

#include <functional>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

// A desktop whose tray and window moves the test controls and watches.
class CFakeDesktop final : public mirava::IDesktop {
public:
    bool IsSystemTrayAvailable() const override { return m_bTray; }
    void StartSystemMove(QWidget& window) override { m_moved.push_back(&window); }
    bool OpenUrl(const QUrl& url) override {
        m_urls.push_back(url);
        return true;
    }

    bool m_bTray = false;
    std::vector<QWidget*> m_moved;
    std::vector<QUrl> m_urls;
};

// Runs `act` on the widget that `find` gives as soon as there is one and it shows.
inline void OnNextShown(QWidget* (*find)(), std::function<void(QWidget*)> act) {
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, find, act = std::move(act)] {
        QWidget* pWidget = find();
        if (!pWidget || !pWidget->isVisible())
            return;
        pTimer->stop();
        pTimer->deleteLater();
        act(pWidget);
    });
    pTimer->start();
}

// Runs `act` on the next modal dialog as soon as it shows.
inline void OnNextModal(std::function<void(QWidget*)> act) {
    OnNextShown(&QApplication::activeModalWidget, std::move(act));
}

// Runs `act` on the next pop-up (a menu) as soon as it shows.
inline void OnNextPopup(std::function<void(QWidget*)> act) {
    OnNextShown(&QApplication::activePopupWidget, std::move(act));
}
