#pragma once

#include <QUrl>

class QWidget;

namespace mirava {

// The desktop services the window asks for that a test cannot watch on the offscreen platform.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Whether the desktop shows tray icons.
    virtual bool IsSystemTrayAvailable() const = 0;
    // Lets the window manager move `window` with the pointer, as a drag of its caption would.
    virtual void StartSystemMove(QWidget& window) = 0;
    // Opens an address in the user's preferred program; false when nothing could open it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real desktop.
class CSystemDesktop final : public IDesktop {
public:
    bool IsSystemTrayAvailable() const override;
    void StartSystemMove(QWidget& window) override;
    bool OpenUrl(const QUrl& url) override;
};

} // namespace mirava
