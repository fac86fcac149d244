/*
 * Shows one message at a time and holds the caller in a nested event loop until the user closes
 * it.
 */
#include "app/MessageBoxes.h"

#include "app/Texts.h"

#include <QMessageBox>

namespace mirava {

void CMessageBoxes::ShowMessage(const std::string& szText) {
    QMessageBox box(QMessageBox::NoIcon, PRODUCT_NAME, QString::fromStdString(szText),
                    QMessageBox::Ok, m_pParent);
    box.exec();
}

} // namespace mirava
