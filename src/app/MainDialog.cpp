/*
 * Drives the main window: button clicks, tray commands and the Delete key meet in RunCommand,
 * while pointer events go to the engine in preview coordinates. A clicked thumbnail joins
 * m_pendingEffects, the package reader takes the queue one package at a time, and OnPackageRead
 * puts the result into the engine and the table at matching positions. Camera opening runs as jobs
 * on m_opener, and timers poll the engine and the camera for texts to paint. The constructor
 * builds the controls and then the engine, and Start sets them running. Closing only requests a
 * stop: the window ends, and emits Ended, once the engine is done and no camera job is left.
 */
#include "app/MainDialog.h"

#include "app/AboutDialog.h"
#include "app/ControlIds.h"
#include "app/Desktop.h"
#include "app/MainLayout.h"
#include "app/PreviewScreen.h"
#include "app/SkinFiles.h"
#include "app/SourceSelectDialog.h"
#include "app/Texts.h"
#include "app/WindowShape.h"
#include "controls/CustomTableControl.h"
#include "controls/HoverButton.h"
#include "controls/IconListBox.h"
#include "controls/ThumbNailControl.h"
#include "controls/Windowing.h"
#include "package/BinFile.h"
#include "package/EffectName.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace mirava {

namespace {

// The categories in the order of the list, each with its icon file in the skin folder.
struct SCategory {
    // Serves twice: as the list entry and, read back by FillThumbnails, as the category folder
    // that ListThumbnails looks in. Renaming one without the other leaves the category empty.
    const char* szName;
    const char* szIcon;
};
constexpr std::array<SCategory, 8> CATEGORIES = {{
    {"Animations", "category_animations.png"},
    {"Distortions", "category_distortions.png"},
    {"Filters", "category_filters.png"},
    {"Scenes", "category_scenes.png"},
    {"Faces", "category_faces.png"},
    {"Accessories", "category_accessories.png"},
    {"Frames", "category_frames.png"},
    {"Backgrounds", "category_backgrounds.png"},
}};
// A zero-based position in CATEGORIES, so reordering that table changes which category opens at
// start.
constexpr int FIRST_CATEGORY = 1; // "Distortions"

// The pen width each width button gives.
struct SBrushWidth {
    // Also the command the button sends, which RunCommand looks for in this table before its
    // switch.
    int nId;
    int nPixels;
};
constexpr std::array<SBrushWidth, 6> BRUSH_WIDTHS = {{
    {CTRL_BRUSH1, 1},
    {CTRL_BRUSH2, 1},
    {CTRL_BRUSH3, 2},
    {CTRL_BRUSH4, 5},
    {CTRL_BRUSH5, 10},
    {CTRL_BRUSH6, 20},
}};
// The pen at start: a white line of 2 pixels.
constexpr SBrushWidth START_WIDTH = BRUSH_WIDTHS[2];
const QColor START_PEN_COLOUR(255, 255, 255);

// The cursor over the preview for each hit code.
constexpr std::array<Qt::CursorShape, 10> HIT_CURSORS = {
    Qt::ArrowCursor,     // HIT_NONE
    Qt::SizeAllCursor,   // HIT_BODY
    Qt::SizeVerCursor,   // HIT_TOP
    Qt::SizeVerCursor,   // HIT_BOTTOM
    Qt::SizeHorCursor,   // HIT_LEFT
    Qt::SizeHorCursor,   // HIT_RIGHT
    Qt::SizeFDiagCursor, // HIT_TOPLEFT
    Qt::SizeBDiagCursor, // HIT_TOPRIGHT
    Qt::SizeBDiagCursor, // HIT_BOTTOMLEFT
    Qt::SizeFDiagCursor, // HIT_BOTTOMRIGHT
};

// 50 ms between ticks gives the engine at most 20 ticks a second.
constexpr int TICK_MS = 50;
// The wait between two looks at whether the engine and the camera job have finished; the window is
// already hidden by then.
constexpr int SHUTDOWN_POLL_MS = 200;
constexpr int STATUS_POLL_MS = 1000;

// The painted texts: the title, the labels under "Delete" and "remove all", the output status.
constexpr QPoint TITLE_AT(20, 6);
constexpr QPoint DELETE_LABEL_AT(450, 530);
constexpr QPoint CLEAR_ALL_LABEL_AT(445, 587);
// Notices share this box with the output status. It covers y 8 to 23 and the camera's box starts
// at y 30, so repainting one leaves the other alone.
constexpr QRect STATUS_BOX(420, 8, 425, 16);
// The camera's status, on the line below the outputs', clear of the buttons.
constexpr QRect CAMERA_STATUS_BOX(420, 30, 425, 16);
constexpr int CAMERA_STATUS_POLL_MS = 250;
constexpr int HINT_POLL_MS = 250;
// Long enough to be read after a click.
constexpr int NOTICE_MS = 10000;
const QColor TITLE_COLOUR(240, 240, 240);
const QColor LABEL_COLOUR(30, 30, 30);

// The rectangle is as large as the window, so text placed by its top left corner has room to the
// right and below whatever its length.
void DrawTextAt(QPainter& painter, QPoint at, const QString& szText) {
    painter.drawText(QRect(at, QSize(MAIN_WIDTH, MAIN_HEIGHT)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, szText);
}

// A status line of the top band. Several cameras, or a long camera name, make a long line: its
// end gives way, never its start.
void DrawStatusLine(QPainter& painter, const QRect& box, const QString& szStatus) {
    // Elision measures with the painter's current font, so the font must be set before the call.
    // Text wider than the box's 425 pixels ends in an ellipsis.
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(szStatus, Qt::ElideRight, box.width()));
}

// `pEvent` is a key press or a shortcut override.
bool IsSwallowedKey(const QEvent* pEvent) {
    const int nKey = static_cast<const QKeyEvent*>(pEvent)->key();
    // Key_Return is the main Enter key and Key_Enter the one on the keypad, so both are needed.
    return nKey == Qt::Key_Escape || nKey == Qt::Key_Return || nKey == Qt::Key_Enter;
}

} // namespace

// The desktop and the probe in `setup` are dereferenced here, so neither may be null, and the
// desktop must outlive the window, which keeps a reference to it. The callbacks given to the
// reader and the source choice look up m_pEngine when they are called, not now; they must not run
// before the body below has made the engine. A missing node watch is replaced by a
// CVideoNodeWatch.
CMainDialog::CMainDialog(SMainDialogSetup setup, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      m_paths(setup.szSkinDir, setup.effectRoots), m_desktop(*setup.pDesktop),
      m_homeUrl(setup.homeUrl), m_icon(setup.icon),
      m_background(LoadBitmapFile(m_paths.SkinFile("back_ui.bmp"))),
      m_titleFont(CreateSkinFont("System", 16, 600, QFont::SansSerif)),
      m_labelFont(CreateSkinFont("Arial", 15, 500, QFont::SansSerif)),
      m_statusFont(CreateSkinFont("Arial", 14, 0, QFont::SansSerif)), m_tray(setup.icon),
      m_messages(this), m_opener(m_messages),
      m_packageReader(
          &CBinFile::ReadContents,
          [this](std::vector<std::uint8_t> contents, const std::string& path,
                 std::string& problem) {
              return m_pEngine->BuildPackageEffect(std::move(contents), path, &problem);
          },
          [this](const std::string& path, std::unique_ptr<CEffectItem> pItem,
                 const std::string& problem) { OnPackageRead(path, std::move(pItem), problem); }),
      m_notifier(
          *this, [this] { OnSelectionChanged(); },
          [this](const QString& szPackage) { OnEffectFinished(szPackage); },
          [this](const QString& szProblem) { m_messages.ShowMessage(szProblem.toStdString()); }),
      m_sourceChoice(*setup.pProbe, m_opener.GetMessages(), std::move(setup.makeCapture),
                     [this](std::unique_ptr<IFrameSource> pSource) {
                         return m_pEngine->SetSource(std::move(pSource));
                     }),
      m_cameraMemory(setup.settingsFolder),
      m_keeper(m_sourceChoice, setup.pNodeWatch ? std::move(setup.pNodeWatch)
                                                : std::make_unique<CVideoNodeWatch>()) {
    setWindowTitle(PRODUCT_NAME);
    setWindowIcon(m_icon);
    setMouseTracking(true);
    // The controls come first: the next two calls fill and place them, and the engine is later
    // given the address of the preview's sink.
    CreateControls();
    FillCategories();
    SetUpSkin();

    // These three fields overwrite what the caller set; the rest of `setup.engine`, such as the
    // seed, passes through. The notifier is a member and the preview a child widget, so both
    // outlive the engine, which the destructor resets first.
    setup.engine.eTiming = EEngineTiming::FRONT_END_TICKS;
    setup.engine.pNotifier = &m_notifier;
    setup.engine.pPreview = &m_pScreen->GetSink();
    m_pEngine = std::make_unique<CEngine>(std::move(setup.engine));
    Effects().SetPaintMode(false);
    // The starting pen goes through the setters the buttons use, so the latched buttons agree with
    // the engine: START_WIDTH is entry 2 of the table, which gives CTRL_BRUSH3 and 2 pixels.
    SetEraser(false);
    SetPenWidth(START_WIDTH.nId, START_WIDTH.nPixels);
    SetPenColour(START_PEN_COLOUR);

    // Qt's default coarse timer may be off by 5 percent, which is 2.5 ms of each 50 ms tick; the
    // precise type aims at the millisecond.
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(TICK_MS);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] { m_pEngine->Tick(); });
    m_statusTimer.setInterval(STATUS_POLL_MS);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        const QString szStatus = QString::fromStdString(m_pEngine->GetOutputStatus());
        // The window repaints only when the text has changed, so a steady status costs one string
        // comparison a second.
        if (szStatus == m_outputStatus)
            return;
        m_outputStatus = szStatus;
        update(STATUS_BOX);
    });
    m_cameraStatusTimer.setInterval(CAMERA_STATUS_POLL_MS);
    connect(&m_cameraStatusTimer, &QTimer::timeout, this, [this] {
        const QString szStatus = QString::fromStdString(m_sourceChoice.GetCameraStatus());
        if (szStatus == m_cameraStatus)
            return;
        m_cameraStatus = szStatus;
        update(CAMERA_STATUS_BOX);
    });
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(NOTICE_MS);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        update(STATUS_BOX);
    });
    m_hintTimer.setInterval(HINT_POLL_MS);
    connect(&m_hintTimer, &QTimer::timeout, this, &CMainDialog::UpdatePreviewHint);
    connect(&m_tray, &CTrayIcon::Command, this, &CMainDialog::RunCommand);
    connect(&m_opener, &CCameraOpener::BusyChanged, this,
            [this](bool bBusy) { Button(CTRL_WEBCAM_SOURCE).SetBusy(bBusy, TIP_CAMERA_OPENING); });
    // Installed on the application, the filter sees the events of other windows too, and
    // eventFilter has to sort out the ones meant for this window.
    qApp->installEventFilter(this);
}

CMainDialog::~CMainDialog() {
    // Nothing may reach the window once it goes: the camera keeper and job first, then the worker.
    m_keeper.Stop();
    m_opener.Wait();
    m_packageReader.Stop();
    // The engine goes after the camera jobs and the package reader because the callbacks of both
    // use m_pEngine.
    m_pEngine.reset();
}

void CMainDialog::CreateControls() {
    m_pThumbnails = new CThumbNailControl(this);
    m_pTable = new CCustomTableControl(this);
    m_pCategories = new CIconListBox(this);
    m_pScreen = new CPreviewScreen(this);
    // The four controls that are not push buttons are entered first. The loop below makes a
    // CHoverButton for any other id in MAIN_LAYOUT, so a new button needs a row there and a case
    // in RunCommand. The widgets are children of the window, which deletes them.
    m_controls = {{CTRL_THUMBNAILS, m_pThumbnails},
                  {CTRL_CURRENT, m_pTable},
                  {CTRL_CATEGORIES, m_pCategories},
                  {CTRL_SCREEN, m_pScreen}};
    for (const SControlPlace& place : MAIN_LAYOUT) {
        if (m_controls.count(place.nId) == 0) {
            auto* pButton = new CHoverButton(this);
            connect(pButton, &QAbstractButton::clicked, this,
                    [this, nId = place.nId] { RunCommand(nId); });
            m_controls[place.nId] = pButton;
        }
        QWidget* pControl = m_controls[place.nId];
        pControl->setObjectName(place.szText);
        pControl->setAccessibleName(place.szText);
    }
    connect(m_pCategories, &CIconListBox::CategoryChanged, this, &CMainDialog::FillThumbnails);
    connect(m_pThumbnails, &CThumbNailControl::ThumbnailLeftClicked, this, &CMainDialog::AddEffect);
    connect(m_pThumbnails, &CThumbNailControl::ThumbnailRightClicked, this,
            [this](CThumbnailButton* pThumbnail) {
                // A thumbnail that has left the list by the time the signal arrives is not
                // touched.
                if (m_pThumbnails->Contains(pThumbnail))
                    pThumbnail->CancelHover();
            });
    connect(m_pTable, &CCustomTableControl::RowLeftClicked, this, &CMainDialog::SelectEffect);
    connect(m_pScreen, &CPreviewScreen::MouseMoved, this, &CMainDialog::PreviewMouseMoved);
    connect(m_pScreen, &CPreviewScreen::LeftPressed, this, &CMainDialog::PreviewLeftPressed);
    connect(m_pScreen, &CPreviewScreen::LeftReleased, this, &CMainDialog::PreviewLeftReleased);
}

void CMainDialog::FillCategories() {
    m_pCategories->SetShowEdge(false);
    // Items are added in table order, so that a list index such as FIRST_CATEGORY means the same
    // entry in both.
    for (const SCategory& category : CATEGORIES)
        m_pCategories->AddItem(category.szName, QIcon(m_paths.SkinFile(category.szIcon)));
}

void CMainDialog::SetUpSkin() {
    setMask(RoundedTopRegion(MAIN_WIDTH + 1, MAIN_HEIGHT + 1, MAIN_CORNER));
    m_pThumbnails->SetCellSize(THUMBNAIL_CELL_WIDTH, THUMBNAIL_CELL_HEIGHT);
    m_pTable->SetCellSize(TABLE_CELL_WIDTH, TABLE_CELL_HEIGHT);
    for (const SControlPlace& place : MAIN_LAYOUT) {
        // CreateControls must have run: at() throws for an id that has no control instead of
        // adding a null entry.
        QWidget* pControl = m_controls.at(place.nId);
        pControl->setGeometry(place.x, place.y, place.nWidth, place.nHeight);
        pControl->setVisible(place.bShown);
        // The cast gives null for the list, the table, the thumbnails and the preview. They get a
        // place and visibility but no skin or tooltip.
        auto* pButton = qobject_cast<CHoverButton*>(pControl);
        if (pButton && place.szSkin)
            LoadSkin(*pButton, m_paths.GetSkinDir(), place.szSkin);
        if (pButton && place.szTooltip)
            pButton->SetTooltipText(place.szTooltip, true);
    }
    move(0, 0);
    setFixedSize(MAIN_WIDTH, MAIN_HEIGHT);
}

// Call once, after construction. The engine starts before a source is handed to it, and an
// explicit source wins over a camera number, which wins over the remembered camera.
void CMainDialog::Start(SStartSource start) {
    m_pEngine->Start();
    m_tickTimer.start();
    m_statusTimer.start();
    m_cameraStatusTimer.start();
    m_hintTimer.start();
    if (start.pSource) {
        m_pEngine->SetSource(std::move(start.pSource));
    } else if (start.nCamera) {
        m_opener.Run([this, nEntry = *start.nCamera] {
            m_sourceChoice.RefreshDeviceList();
            const CDeviceList& devices = m_sourceChoice.GetDeviceList();
            // The list has just been read again and may be shorter than when the number was
            // checked. With one camera left, entry 1 fails 1 < 1 and nothing is opened.
            if (nEntry < devices.GetCount())
                m_sourceChoice.OpenDevice(devices.GetIndex(nEntry));
        });
    } else {
        // Recall gives back what ChooseSource stored with Remember, so the camera picked last is
        // the preferred one.
        m_opener.Run([this] { m_sourceChoice.OpenFirstDevice(m_cameraMemory.Recall()); });
    }
    m_keeper.Start();
    // Selecting with notification raises CategoryChanged, which fills the thumbnails for the first
    // time.
    m_pCategories->SetCurSelAndNotify(FIRST_CATEGORY);
}

QWidget* CMainDialog::GetControl(int nId) const {
    // find() rather than operator[], so asking for an unknown id returns null and adds nothing to
    // the map.
    const auto found = m_controls.find(nId);
    return found == m_controls.end() ? nullptr : found->second;
}

CHoverButton& CMainDialog::Button(int nId) const {
    // The id must be that of a button: an unknown id throws, and the id of one of the other four
    // controls would make the cast null.
    return *qobject_cast<CHoverButton*>(m_controls.at(nId));
}

// --- Categories, thumbnails and the table ---

void CMainDialog::FillThumbnails() {
    const QString szCategory = m_pCategories->GetItemName(m_pCategories->GetSelectedIndex());
    m_pThumbnails->RemoveAllCells();
    for (const QString& szPath : m_paths.ListThumbnails(szCategory)) {
        // A bitmap that was not added gets no cell. Skipping it keeps the last cell, used below,
        // the one that belongs to this path.
        if (!m_pThumbnails->AddThumbnail(szPath))
            continue;
        const std::string package = m_paths.PackageOfThumbnail(szPath).toStdString();
        // The tooltip is more than a hint: AddEffect copies it as the effect's name for the table
        // row, the notices and the preview hint.
        m_pThumbnails->GetThumbnail(m_pThumbnails->GetCellCount() - 1)
            ->setToolTip(QString::fromStdString(ReadEffectName(package)));
    }
}

void CMainDialog::AddEffect(CThumbnailButton* pThumbnail) {
    if (!m_pThumbnails->Contains(pThumbnail))
        return;
    const QString szThumbnail = pThumbnail->GetPath();
    pThumbnail->CancelHover();
    // An effect can be in use once only. The table knows those already inserted and the queue
    // those still waiting or being read, so a double click adds one effect, not two.
    if (m_pTable->ContainsPath(szThumbnail) ||
        std::any_of(
            m_pendingEffects.begin(), m_pendingEffects.end(),
            [&](const SPendingEffect& effect) { return effect.szThumbnail == szThumbnail; }))
        return;
    m_pendingEffects.push_back({szThumbnail, pThumbnail->toolTip()});
    ReadNextPackage();
}

void CMainDialog::ReadNextPackage() {
    // The front entry stays queued while its package is read, and the busy check keeps a second
    // read from starting. After three quick clicks the first package is read at once; the other
    // two follow as OnPackageRead calls back here.
    if (!m_pendingEffects.empty() && !m_packageReader.IsBusy())
        m_packageReader.Read(
            m_paths.PackageOfThumbnail(m_pendingEffects.front().szThumbnail).toStdString());
}

void CMainDialog::OnPackageRead(const std::string& package, std::unique_ptr<CEffectItem> pItem,
                                const std::string& problem) {
    // "Remove all" drops the effects still to come, the one being read included.
    if (m_pendingEffects.empty() ||
        m_paths.PackageOfThumbnail(m_pendingEffects.front().szThumbnail).toStdString() != package) {
        // The result is dropped with `pItem`, and the queue moves on. Say A is being read, "remove
        // all" clears the queue and B is clicked: B waits because the reader is busy, A arrives,
        // does not match B and is discarded, and B's turn comes. Had A been clicked again instead,
        // this result would be taken for it.
        ReadNextPackage();
        return;
    }
    // Copied, because pop_front destroys the entry while its name and path are still needed below.
    const SPendingEffect effect = m_pendingEffects.front();
    m_pendingEffects.pop_front();
    // Rows and effects stay paired by position; a background goes to the bottom of the stack,
    // its row to the top.
    std::string why = problem;
    // `why` starts as the reader's problem, for the case where there is no item, and InsertEffect
    // can replace it when the engine refuses the item.
    if (pItem && m_pEngine->InsertEffect(std::move(pItem), -1, &why)) {
        if (m_pTable->AddRow(effect.szThumbnail)) {
            // The new row is the last one, so its tooltip is set before MoveRow changes its
            // position. If the engine put the effect at index 0, the row moves from the end to 0.
            m_pTable->GetRow(m_pTable->GetCellCount() - 1)->setToolTip(effect.szName);
            m_pTable->MoveRow(effect.szThumbnail, Effects().IndexOfName(package));
        }
    } else if (!why.empty()) {
        // Both texts go into one arg() call, so a percent sign followed by a digit in the effect's
        // name is not taken for a placeholder of the second text.
        ShowNotice(
            QString(NOTICE_EFFECT_NOT_OPENED).arg(effect.szName, QString::fromStdString(why)));
    }
    ReadNextPackage();
}

void CMainDialog::ShowNotice(const QString& szNotice) {
    m_notice = szNotice;
    // Starting a running timer begins it anew, so a second notice gets its full 10 seconds.
    m_noticeTimer.start();
    update(STATUS_BOX);
}

void CMainDialog::SelectEffect(CCustomButton* pRow) {
    if (!m_pTable->Contains(pRow))
        return;
    m_pTable->SelectRow(pRow);
    // Rows carry thumbnail paths while the engine knows effects by package path, hence the
    // conversion. The mouse state changes only if the engine found the effect.
    if (Effects().SelectByName(m_paths.PackageOfThumbnail(pRow->GetPath()).toStdString()))
        Effects().SetMouseState(MOUSE_SELECTED);
}

void CMainDialog::OnSelectionChanged() {
    // The opposite way from SelectEffect: the engine's selection moves to the table by index
    // alone, which works because rows and effects keep the same order.
    m_pTable->SelectRowAt(Effects().GetSelected());
}

void CMainDialog::OnEffectFinished(const QString& szPackage) {
    // Only the row is removed here. The engine reports a package path, so it is turned back into
    // the thumbnail path that rows are found by.
    m_pTable->RemoveRowByPath(m_paths.ThumbnailOfPackage(szPackage));
}

// --- Commands ---

void CMainDialog::RunCommand(int nId) {
    // Once shutdown has begun, commands from the tray, a signal or a second copy are ignored, so
    // nothing can show the window again or start new work.
    if (m_bShuttingDown)
        return;
    for (const SBrushWidth& width : BRUSH_WIDTHS)
        if (width.nId == nId) {
            SetPenWidth(width.nId, width.nPixels);
            return;
        }
    switch (nId) {
    case CTRL_DELETE:
        DeleteSelected();
        break;
    case CTRL_REMOVE_ALL:
        RemoveAll();
        break;
    case CTRL_WEBCAM_SOURCE:
        ChooseSource();
        break;
    case CTRL_BRUSH:
        // Brush and eraser are independent of paint mode: this picks the tool and does not turn
        // painting on.
        SetEraser(false);
        break;
    case CTRL_EFFECT:
        SetEffectMode();
        break;
    case CTRL_PAINT:
        SetPaintMode();
        break;
    case CTRL_ERASE:
        SetEraser(true);
        break;
    case CTRL_CLEAR_PAINT:
        Effects().ClearPaint();
        break;
    case CTRL_TRAY:
        HideToTray();
        break;
    case CTRL_MINIMIZE:
        showMinimized();
        break;
    case CTRL_CLOSE:
    case CMD_QUIT:
        BeginShutdown();
        break;
    case CTRL_COLOR:
        ChooseColor();
        break;
    case CTRL_HOME:
        OpenHome();
        break;
    case CMD_SHOW_WINDOW:
        ShowWindow();
        break;
    case CMD_ABOUT:
        ShowAbout();
        break;
    default:
        break;
    }
}

void CMainDialog::DeleteSelected() {
    const CCustomButton* pRow = m_pTable->GetSelectedRow();
    if (!pRow)
        return;
    // Worked out before the row is removed, since the path is read from the row.
    const std::string package = m_paths.PackageOfThumbnail(pRow->GetPath()).toStdString();
    m_pTable->RemoveSelectedRow();
    Effects().RemoveByName(package);
}

void CMainDialog::RemoveAll() {
    // An effect still being read has no row and is not in the engine yet; emptying the queue is
    // what stops OnPackageRead from inserting it afterwards.
    m_pendingEffects.clear();
    Effects().RemoveAll();
    m_pTable->RemoveAllCells();
}

void CMainDialog::ChooseSource() {
    // A running camera job uses m_sourceChoice too, so the click is ignored until it ends. The
    // busy test comes first so that BeginSourceChoice is not called during a job.
    if (m_opener.IsBusy() || !m_sourceChoice.BeginSourceChoice())
        return;
    QStringList names;
    const CDeviceList& devices = m_sourceChoice.GetDeviceList();
    for (int k = 0; k < devices.GetCount(); ++k)
        names << QString::fromStdString(devices.GetName(k));
    CSourceSelectDialog dialog(names, m_paths.GetSkinDir(), m_desktop, this);
    // exec() runs its own event loop, so a quit can arrive while the dialog is open; the flag is
    // checked again before a new job is started.
    if (dialog.exec() != QDialog::Accepted || m_bShuttingDown)
        return;
    // The index is captured by value because the dialog may be gone when the job runs. The choice
    // is remembered only if EndSourceChoice returns one.
    m_opener.Run([this, nSelected = dialog.GetSelectedIndex()] {
        if (const auto chosen = m_sourceChoice.EndSourceChoice(nSelected))
            m_cameraMemory.Remember(*chosen);
    });
}

void CMainDialog::SetEffectMode() {
    Effects().SetPaintMode(false);
    LatchOneOf({CTRL_EFFECT, CTRL_PAINT}, CTRL_EFFECT);
}

void CMainDialog::SetPaintMode() {
    Effects().SetPaintMode(true);
    LatchOneOf({CTRL_EFFECT, CTRL_PAINT}, CTRL_PAINT);
}

void CMainDialog::SetEraser(bool bOn) {
    Effects().SetEraser(bOn);
    LatchOneOf({CTRL_BRUSH, CTRL_ERASE}, bOn ? CTRL_ERASE : CTRL_BRUSH);
}

void CMainDialog::SetPenWidth(int nButtonId, int nPixels) {
    Effects().SetBrushWidth(nPixels);
    // Two buttons give 1 pixel: the one pressed is the one latched.
    std::vector<int> buttons;
    buttons.reserve(BRUSH_WIDTHS.size());
    for (const SBrushWidth& width : BRUSH_WIDTHS)
        buttons.push_back(width.nId);
    LatchOneOf(buttons, nButtonId);
}

void CMainDialog::LatchOneOf(const std::vector<int>& group, int nLatched) {
    // The whole group gets its skins again, so the button latched before is released without
    // anyone having to record which it was. Ids without a layout place or a skin are passed over.
    for (const int nId : group) {
        const SControlPlace* pPlace = FindControlPlace(nId);
        if (!pPlace || !pPlace->szSkin)
            continue;
        if (nId == nLatched)
            LoadLatchedSkin(Button(nId), m_paths.GetSkinDir(), pPlace->szSkin);
        else
            LoadSkin(Button(nId), m_paths.GetSkinDir(), pPlace->szSkin);
    }
}

void CMainDialog::ChooseColor() {
    const QColor colour = QColorDialog::getColor(Qt::black, this);
    // Cancelling the dialog returns an invalid colour, and the pen then stays as it is.
    if (colour.isValid())
        SetPenColour(colour);
}

void CMainDialog::SetPenColour(const QColor& colour) {
    // Engine and swatch are set together so that the button shows the colour being painted. Alpha
    // is not passed on.
    Effects().SetBrushColor(colour.red(), colour.green(), colour.blue());
    Button(CTRL_COLOR).SetSwatch(colour);
}

void CMainDialog::OpenHome() {
    m_desktop.OpenUrl(m_homeUrl);
}

void CMainDialog::HideToTray() {
    // Without a tray nothing could bring a hidden window back: minimise instead.
    if (!m_desktop.IsSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    // The icon goes up before the window is hidden. ShowWindow leaves it in place; BeginShutdown
    // removes it.
    m_tray.Add();
    hide();
}

void CMainDialog::ShowWindow() {
    // showNormal() undoes both hiding and minimising, so this works from either state; raising and
    // activating then bring the window in front of others.
    showNormal();
    raise();
    activateWindow();
}

void CMainDialog::ShowAbout() {
    CAboutDialog about(m_icon, this);
    about.exec();
}

// --- Shutdown ---

void CMainDialog::BeginShutdown() {
    // The close button, the tray and closeEvent can all lead here, and a second pass would start a
    // second chain of polls.
    if (m_bShuttingDown)
        return;
    m_bShuttingDown = true;
    // No more ticks may reach the engine once it has been asked to stop.
    m_tickTimer.stop();
    m_pEngine->RequestStop();
    m_tray.Remove();
    hide();
    m_opener.DropMessages();
    PollShutdown();
}

void CMainDialog::PollShutdown() {
    if (!m_pEngine->IsDone() || m_opener.IsBusy()) {
        // Looking again from a timer keeps the event loop running during the wait. With `this` as
        // context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(SHUTDOWN_POLL_MS, this, &CMainDialog::PollShutdown);
        return;
    }
    // Must be set before close(): otherwise closeEvent would refuse the close, and BeginShutdown
    // would return at once because shutdown is already under way.
    m_bEnded = true;
    close();
    // CMainApp connects this to quit(); closing the last window does not end the program by itself
    // there.
    emit Ended();
}

void CMainDialog::closeEvent(QCloseEvent* pEvent) {
    // Every close runs the shutdown, so the worker has stopped before the window goes.
    if (m_bEnded) {
        QWidget::closeEvent(pEvent);
        return;
    }
    // The refused close leaves the window alive until PollShutdown closes it for good.
    pEvent->ignore();
    BeginShutdown();
}

// --- Painting, keys and the mouse ---

void CMainDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a background bitmap the texts are still drawn, so the window stays usable unskinned.
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    painter.setPen(TITLE_COLOUR);
    painter.setFont(m_titleFont);
    DrawTextAt(painter, TITLE_AT, MAIN_TITLE);
    painter.setFont(m_statusFont);
    DrawStatusLine(painter, STATUS_BOX, GetStatusLine());
    DrawStatusLine(painter, CAMERA_STATUS_BOX, m_cameraStatus);
    painter.setPen(LABEL_COLOUR);
    painter.setFont(m_labelFont);
    DrawTextAt(painter, DELETE_LABEL_AT, LABEL_DELETE);
    DrawTextAt(painter, CLEAR_ALL_LABEL_AT, LABEL_CLEAR_ALL);
}

bool CMainDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // isAncestorOf is true only within one window, so dialogs opened from here keep their own
    // Escape and Enter although the window is their parent. The isWidgetType test must come before
    // the cast.
    const QEvent::Type eType = pEvent->type();
    if ((eType != QEvent::KeyPress && eType != QEvent::ShortcutOverride) ||
        !pWatched->isWidgetType() ||
        (pWatched != this && !isAncestorOf(static_cast<QWidget*>(pWatched))))
        return QWidget::eventFilter(pWatched, pEvent);
    // Escape and Enter never end or trigger anything in the window.
    if (IsSwallowedKey(pEvent)) {
        // Qt sends a ShortcutOverride before the KeyPress. Accepting it keeps the key from
        // triggering a shortcut, and the press that follows is swallowed here as well.
        pEvent->accept();
        return true;
    }
    // The Delete key does what the Delete button does, wherever the focus is.
    if (eType == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Delete) {
        // Done on the KeyPress alone; acting on the ShortcutOverride too would delete two effects
        // for one press.
        RunCommand(CTRL_DELETE);
        return true;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
    if (pEvent->pos().y() > DRAG_FREE_TOP)
        return;
    QMenu menu(this);
    connect(menu.addAction(MENU_ABOUT), &QAction::triggered, this,
            [this] { RunCommand(CMD_ABOUT); });
    menu.exec(pEvent->globalPos());
}

void CMainDialog::mouseMoveEvent(QMouseEvent* pEvent) {
    // Subtracting the preview's position turns window coordinates into preview ones: were the
    // preview at (10, 50), the point (30, 60) would become (20, 10). Points left of or above it
    // come out negative.
    PreviewMouseMoved(pEvent->position().toPoint() - m_pScreen->pos());
}

void CMainDialog::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton)
        return;
    const QPoint point = pEvent->position().toPoint();
    // A press on the window's own surface can only begin a window drag; unlike moves and releases
    // it is not passed to the engine.
    if (IsWindowDragZone(point.x(), point.y()))
        m_desktop.StartSystemMove(*this);
}

void CMainDialog::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        PreviewLeftReleased(pEvent->position().toPoint() - m_pScreen->pos());
}

void CMainDialog::PreviewMouseMoved(QPoint point) {
    // Kept for UpdateCursor, which runs after the engine has handled the event because the move
    // may change what lies under the pointer.
    m_mousePos = point;
    Effects().MouseMove(point.x(), point.y());
    UpdateCursor();
}

void CMainDialog::PreviewLeftPressed(QPoint point) {
    m_mousePos = point;
    Effects().ButtonDown(point.x(), point.y());
    UpdateCursor();
}

void CMainDialog::PreviewLeftReleased(QPoint point) {
    m_mousePos = point;
    Effects().ButtonUp(point.x(), point.y());
    UpdateCursor();
}

void CMainDialog::UpdatePreviewHint() {
    QString szHint;
    // The first matching hint wins, and an empty text clears the last one. While a camera is being
    // opened the missing picture is expected, so that hint is held back. A read whose entry
    // "remove all" has dropped shows no opening hint, as there is no name to take from the queue.
    if (!m_pEngine->HasSourceFrame() && !m_opener.IsBusy())
        szHint = HINT_NO_SOURCE;
    else if (m_packageReader.IsBusy() && !m_pendingEffects.empty())
        szHint = QString(HINT_OPENING_EFFECT).arg(m_pendingEffects.front().szName);
    else if (Effects().IsSeekingFace())
        szHint = HINT_LOOKING_FOR_FACE;
    m_pScreen->SetHint(szHint);
}

void CMainDialog::UpdateCursor() {
    const int nHit = Effects().CursorHit(m_mousePos.x(), m_mousePos.y());
    // Hit codes index HIT_CURSORS directly, so its order must follow theirs. A code outside
    // HIT_NONE to HIT_BOTTOMRIGHT gets the arrow instead of making at() throw.
    m_pScreen->setCursor(HIT_CURSORS.at(nHit >= 0 && nHit <= HIT_BOTTOMRIGHT ? nHit : HIT_NONE));
}

} // namespace mirava
