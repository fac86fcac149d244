#pragma once

#include "app/CameraOpener.h"
#include "app/EffectPaths.h"
#include "app/MessageBoxes.h"
#include "app/PackageReader.h"
#include "app/PostingNotifier.h"
#include "app/TrayIcon.h"
#include "capture/CameraKeeper.h"
#include "capture/CameraMemory.h"
#include "capture/SourceChoice.h"
#include "engine/Engine.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace mirava {

class CCustomButton;
class CCustomTableControl;
class CHoverButton;
class CIconListBox;
class CPreviewScreen;
class CThumbNailControl;
class CThumbnailButton;
class IDesktop;

// What the main window is made with. The pointers must outlive the window.
struct SMainDialogSetup {
    QString szSkinDir;
    // Folders holding Effects/ and EffectsBmps/, listed in this order: the shipped library first.
    QStringList effectRoots;
    IDesktop* pDesktop = nullptr;
    IVideoDeviceProbe* pProbe = nullptr;
    CSourceChoice::CaptureFactory makeCapture;
    // How the window hears of cameras plugged in; left out: /dev is watched with inotify.
    std::unique_ptr<IVideoNodeWatch> pNodeWatch;
    // Where the camera chosen last is remembered; empty: nowhere.
    std::filesystem::path settingsFolder;
    QUrl homeUrl; // what "Home" opens
    QIcon icon;
    // How the engine finds faces, seeds its random places and which virtual camera it feeds;
    // the window adds its own hooks.
    SEngineSettings engine;
};

// What feeds the preview at start: the first listed camera, entry N of the camera list, or a
// source opened already (the test pattern, a file).
struct SStartSource {
    std::optional<int> nCamera;
    std::unique_ptr<IFrameSource> pSource;
};

// Mirava's main window: a frameless 950x650 skinned window that connects the controls to the
// engine. The categories fill the thumbnail browser, a thumbnail applies its effect and adds a
// row, a row selects its effect, the buttons remove effects and set the pen, the mouse over the
// preview moves and resizes the selection. It also runs the camera choice, the tray icon, the
// About box and the shutdown. UI thread only; the engine reaches it through posted notices and
// the preview's double buffer.
class CMainDialog : public QWidget {
    Q_OBJECT

public:
    explicit CMainDialog(SMainDialogSetup setup, QWidget* pParent = nullptr);
    ~CMainDialog() override;

    // Starts the engine and its 50 ms tick, opens the start source (a camera off the UI thread:
    // without one given, the camera chosen last when it is there, else the first listed),
    // starts keeping the camera (a lost one is opened again when it comes back) and makes
    // "Distortions" the current category.
    void Start(SStartSource start);

    // A command of a button, of the tray menu or of the title band's menu.
    void RunCommand(int nId);

    // The control with this id; null for an id the window does not have.
    QWidget* GetControl(int nId) const;
    CThumbNailControl& GetThumbnails() { return *m_pThumbnails; }
    CCustomTableControl& GetTable() { return *m_pTable; }
    CIconListBox& GetCategories() { return *m_pCategories; }
    CPreviewScreen& GetScreen() { return *m_pScreen; }
    CTrayIcon& GetTray() { return m_tray; }
    CEngine& GetEngine() { return *m_pEngine; }
    const CEffectPaths& GetPaths() const { return m_paths; }
    bool IsOpeningCamera() const { return m_opener.IsBusy(); }
    // Whether effects whose thumbnails were clicked are still being read.
    bool IsOpeningEffect() const { return !m_pendingEffects.empty(); }
    // The camera's status line in the top band: "Camera: Integrated Camera, 640x480 YUYV, 30 fps".
    const QString& GetCameraStatus() const { return m_cameraStatus; }
    // The status line above it: a notice while one is due, else what the outputs say.
    const QString& GetStatusLine() const { return m_notice.isEmpty() ? m_outputStatus : m_notice; }

signals:
    // The shutdown has ended: the worker has stopped and the window has closed.
    void Ended();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void CreateControls();
    void SetUpSkin();
    void FillCategories();
    void FillThumbnails();

    // A click on a thumbnail: its package is read off this thread, after those clicked before.
    void AddEffect(CThumbnailButton* pThumbnail);
    void ReadNextPackage();
    // The effect of the package read, or why there is none: its row and its place on top.
    void OnPackageRead(const std::string& package, std::unique_ptr<CEffectItem> pItem,
                       const std::string& problem);
    // Shows `szNotice` in the status line for NOTICE_MS.
    void ShowNotice(const QString& szNotice);
    void SelectEffect(CCustomButton* pRow);
    void OnSelectionChanged();
    void OnEffectFinished(const QString& szPackage);

    void DeleteSelected();
    void RemoveAll();
    void ChooseSource();
    void SetEffectMode();
    void SetPaintMode();
    void ChooseColor();
    void SetPenColour(const QColor& colour);
    void SetPenWidth(int nButtonId, int nPixels);
    void SetEraser(bool bOn);
    // Gives `nLatched` the latched look and every other button of `group` its ordinary one.
    void LatchOneOf(const std::vector<int>& group, int nLatched);
    void OpenHome();
    void HideToTray();
    void ShowWindow();
    void ShowAbout();
    void BeginShutdown();
    void PollShutdown();

    void PreviewMouseMoved(QPoint point);
    void PreviewLeftPressed(QPoint point);
    void PreviewLeftReleased(QPoint point);
    void UpdateCursor();
    // The line over the preview: what the user waits for, if anything.
    void UpdatePreviewHint();

    CEffectStack& Effects() { return m_pEngine->GetEffects(); }
    CHoverButton& Button(int nId) const;

    CEffectPaths m_paths;
    IDesktop& m_desktop;
    QUrl m_homeUrl;
    QIcon m_icon;
    QPixmap m_background;
    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_statusFont;
    QString m_outputStatus;
    QString m_cameraStatus;
    QString m_notice;

    std::map<int, QWidget*> m_controls;
    CThumbNailControl* m_pThumbnails = nullptr;
    CCustomTableControl* m_pTable = nullptr;
    CIconListBox* m_pCategories = nullptr;
    CPreviewScreen* m_pScreen = nullptr;
    CTrayIcon m_tray;

    QPoint m_mousePos; // the last mouse position, in preview coordinates
    QTimer m_tickTimer;
    QTimer m_statusTimer;       // shows the outputs' status line again from time to time
    QTimer m_cameraStatusTimer; // likewise the camera's, soon after it is lost or back
    QTimer m_noticeTimer;       // ends the notice
    QTimer m_hintTimer;         // keeps the preview's hint up to date
    bool m_bShuttingDown = false;
    bool m_bEnded = false;

    // An effect clicked and not yet applied: its thumbnail and name.
    struct SPendingEffect {
        QString szThumbnail;
        QString szName;
    };
    std::deque<SPendingEffect> m_pendingEffects; // the first is the one being read

    CMessageBoxes m_messages;
    CCameraOpener m_opener;
    CPackageReader m_packageReader;
    CPostingNotifier m_notifier;
    // The engine goes before the controls, so no frame or notice reaches a widget that has gone.
    std::unique_ptr<CEngine> m_pEngine;
    CSourceChoice m_sourceChoice;
    const CCameraMemory m_cameraMemory; // used by the camera jobs
    CCameraKeeper m_keeper;             // reopens a camera unplugged and plugged in again
};

} // namespace mirava
