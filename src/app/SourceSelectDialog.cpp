/*
 * Asks the user for a camera and keeps the answer as an index into the names passed in. The
 * constructor places the child widgets, while the title and the prompt are painted straight onto
 * the background. "ok" stores the index before it closes the dialog, and "cancel" closes it
 * without touching the stored index, so the caller should look at the dialog's result first.
 */
#include "app/SourceSelectDialog.h"

#include "app/Desktop.h"
#include "app/SkinFiles.h"
#include "app/Texts.h"
#include "app/WindowShape.h"
#include "controls/Windowing.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirava {

namespace {

// Pixels within the 500x299 dialog: "ok" ends at x 367, 13 short of "cancel".
constexpr QRect LIST_PLACE(30, 100, 200, 20);
constexpr QRect OK_PLACE(270, 200, 97, 30);
constexpr QRect CANCEL_PLACE(380, 200, 97, 30);
constexpr QRect TITLE_BOX(10, 5, 490, 19);
constexpr QPoint PROMPT_AT(30, 60);

} // namespace

CSourceSelectDialog::CSourceSelectDialog(const QStringList& names, const QString& szSkinDir,
                                         IDesktop& desktop, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint), m_desktop(desktop),
      m_background(LoadBitmapFile(szSkinDir + SOURCE_BACKGROUND_FILE)), m_list(this), m_ok(this),
      m_cancel(this), m_titleFont(CreateSkinFont("Arial", 16, 800, QFont::SansSerif)),
      m_promptFont(CreateSkinFont("Arial", 18, 500, QFont::SansSerif)) {
    setWindowTitle(SOURCE_TITLE);
    setModal(true);
    m_list.setEditable(true);
    // Without this, Enter on typed text would add an entry, and an index could point past the
    // caller's names.
    m_list.setInsertPolicy(QComboBox::NoInsert);
    m_list.addItems(names);
    // With no names the index stays -1, which OnOk turns into no choice.
    m_list.setCurrentIndex(0);
    m_list.setGeometry(LIST_PLACE);
    m_ok.setGeometry(OK_PLACE);
    m_cancel.setGeometry(CANCEL_PLACE);
    m_ok.setObjectName("ok");
    m_cancel.setObjectName("cancel");
    m_list.setObjectName("source list");
    LoadSkin(m_ok, szSkinDir, SOURCE_OK_SKIN);
    LoadSkin(m_cancel, szSkinDir, SOURCE_CANCEL_SKIN);
    connect(&m_ok, &QAbstractButton::clicked, this, &CSourceSelectDialog::OnOk);
    connect(&m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    setFixedSize(SOURCE_WIDTH, SOURCE_HEIGHT);
    setMask(RoundedTopRegion(SOURCE_WIDTH, SOURCE_HEIGHT, SOURCE_CORNER));
}

void CSourceSelectDialog::showEvent(QShowEvent* pEvent) {
    // Centred at show time, because the parent may have moved since construction. A 950x650 parent
    // at (0, 0) has its centre at (474, 324); less the dialog's (249, 149) that puts the corner at
    // (225, 175).
    if (const QWidget* pParent = parentWidget())
        move(pParent->geometry().center() - rect().center());
    QDialog::showEvent(pEvent);
}

void CSourceSelectDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    painter.setFont(m_titleFont);
    painter.setPen(QColor(240, 240, 240));
    painter.drawText(TITLE_BOX, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, SOURCE_TITLE);
    painter.setFont(m_promptFont);
    painter.setPen(QColor(20, 20, 20));
    // Only the top-left corner matters here; the box is generous so that it does not cut the
    // prompt.
    painter.drawText(QRect(PROMPT_AT, QSize(SOURCE_WIDTH, SOURCE_HEIGHT)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, SOURCE_PROMPT);
}

void CSourceSelectDialog::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        m_desktop.StartSystemMove(*this);
    QDialog::mousePressEvent(pEvent);
}

void CSourceSelectDialog::OnOk() {
    // Typed text that names no listed camera is no choice.
    const int nIndex = m_list.currentIndex();
    // Editing the text can leave the old index in place: with entry 0 "Cam A" changed to "Cam",
    // the index is still 0 but the texts differ, so nothing is chosen.
    if (nIndex >= 0 && m_list.currentText() == m_list.itemText(nIndex))
        m_nSelected = nIndex;
    else
        m_nSelected.reset();
    // The dialog is accepted even without a choice, so the caller must test the optional too.
    accept();
}

} // namespace mirava
