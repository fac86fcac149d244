#pragma once

#include "capture/UserMessages.h"

class QWidget;

namespace mirava {

// The camera messages as modal message boxes over the main window: the text, an OK button and
// no icon. UI thread only.
class CMessageBoxes final : public IUserMessages {
public:
    explicit CMessageBoxes(QWidget* pParent) : m_pParent(pParent) {}
    void ShowMessage(const std::string& szText) override;

private:
    QWidget* m_pParent;
};

} // namespace mirava
