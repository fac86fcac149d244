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

// Runs `act` on the next modal dialog as soon as it shows.
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, act = std::move(act)] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || !pModal->isVisible())
            return;
        pTimer->stop();
        pTimer->deleteLater();
        act(pModal);
    });
    pTimer->start();
}
