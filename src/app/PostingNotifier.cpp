/*
 * Turns engine notices into events on the receiver's queue, so a callback runs later even when the
 * notice is posted from the receiver's own thread.
 */
#include "app/PostingNotifier.h"

namespace mirava {

CPostingNotifier::CPostingNotifier(QObject& receiver, std::function<void()> onSelectionChanged,
                                   std::function<void(const QString&)> onEffectFinished,
                                   std::function<void(const QString&)> onProblem)
    : m_receiver(receiver), m_onSelectionChanged(std::move(onSelectionChanged)),
      m_onEffectFinished(std::move(onEffectFinished)), m_onProblem(std::move(onProblem)) {
}

void CPostingNotifier::PostSelectionChanged() {
    QMetaObject::invokeMethod(&m_receiver, m_onSelectionChanged, Qt::QueuedConnection);
}

void CPostingNotifier::PostEffectFinished(std::string name) {
    Post(m_receiver, m_onEffectFinished, name);
}

void CPostingNotifier::PostProblem(const std::string& text) {
    // Calling an empty std::function throws, and here it would throw later in the receiver's event
    // loop.
    if (m_onProblem)
        Post(m_receiver, m_onProblem, text);
}

void CPostingNotifier::Post(QObject& receiver, const std::function<void(const QString&)>& call,
                            const std::string& text) {
    // The lambda holds its own copies of the callback and the text, since both arguments may be
    // gone when it runs.
    QMetaObject::invokeMethod(
        &receiver, [call, szText = QString::fromStdString(text)] { call(szText); },
        Qt::QueuedConnection);
}

} // namespace mirava
