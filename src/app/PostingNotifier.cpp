#include "app/PostingNotifier.h"

namespace mirava {

CPostingNotifier::CPostingNotifier(QObject& receiver, std::function<void()> onSelectionChanged,
                                   std::function<void(const QString&)> onEffectFinished)
    : m_receiver(receiver), m_onSelectionChanged(std::move(onSelectionChanged)),
      m_onEffectFinished(std::move(onEffectFinished)) {
}

void CPostingNotifier::PostSelectionChanged() {
    QMetaObject::invokeMethod(&m_receiver, m_onSelectionChanged, Qt::QueuedConnection);
}

void CPostingNotifier::PostEffectFinished(std::string name) {
    QMetaObject::invokeMethod(
        &m_receiver,
        [onFinished = m_onEffectFinished, szName = QString::fromStdString(name)] {
            onFinished(szName);
        },
        Qt::QueuedConnection);
}

} // namespace mirava
