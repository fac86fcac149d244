#pragma once

#include <QDialog>

namespace mirava {

// "About Mirava": the icon, the name with the version, what Mirava does and the licence of the
// art that comes with it, and an OK button.
class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    CAboutDialog(const QIcon& icon, QWidget* pParent);
};

} // namespace mirava
