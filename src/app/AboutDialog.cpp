/*
 * Lays out the whole dialog in the constructor: an icon beside a rich text, above an OK button
 * that closes it with accept.
 */
#include "app/AboutDialog.h"

#include "app/Texts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace mirava {

namespace {

constexpr int ABOUT_ICON_SIZE = 64;

} // namespace

CAboutDialog::CAboutDialog(const QIcon& icon, QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(QString("About ") + PRODUCT_NAME);
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(icon.pixmap(ABOUT_ICON_SIZE, ABOUT_ICON_SIZE));
    pIcon->setAlignment(Qt::AlignTop);
    auto* pText = new QLabel(this);
    pText->setObjectName("about text");
    pText->setTextFormat(Qt::RichText);
    pText->setWordWrap(true);
    // The four-string arg fills all the markers in one pass, so a %1 inside one of the texts stays
    // as it is. The result is read as HTML, so a literal < or & in a text has to be escaped.
    pText->setText(QString("<h3>%1 Version %2</h3><p>%3</p><p>%4</p>")
                       .arg(PRODUCT_NAME, PRODUCT_VERSION, ABOUT_PURPOSE, ABOUT_ART_LICENCE));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pIcon);
    pRow->addWidget(pText, 1);
    auto* pColumn = new QVBoxLayout(this);
    pColumn->addLayout(pRow);
    pColumn->addWidget(pButtons);
    setMinimumWidth(420);
}

} // namespace mirava
