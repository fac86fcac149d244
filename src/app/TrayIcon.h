#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace mirava {

// The notification-area icon with the tip "Mirava". A left click opens its menu ("Quit",
// "Show Window", "About Mirava..."); a double click asks for the window. The chosen item
// arrives as Command() with its command id. UI thread only.
class CTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit CTrayIcon(const QIcon& icon, QObject* pParent = nullptr);

    // Shows the icon; a second call while it shows adds no second icon.
    void Add();
    void Remove();
    bool IsShown() const { return m_icon.isVisible(); }
    QString GetTip() const { return m_icon.toolTip(); }
    QMenu& GetMenu() { return m_menu; }
    // The platform's icon, whose activated() carries the clicks.
    QSystemTrayIcon& GetIcon() { return m_icon; }

signals:
    void Command(int nId);

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    QMenu m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace mirava
