/*
 * Passes frames between threads by swapping two pictures, which keeps the colour conversion
 * outside the lock.
 */
#include "app/PreviewBuffer.h"

#include <QImage>
#include <QPainter>
#include <opencv2/imgproc.hpp>

namespace mirava {

CPreviewBuffer::CPreviewBuffer(std::function<void()> requestRepaint)
    : m_requestRepaint(std::move(requestRepaint)) {
}

void CPreviewBuffer::DrawPreview(const cv::Mat& frame) {
    // Blue, green, red, padding: the byte order of QImage::Format_RGB32 in memory.
    cv::cvtColor(frame, m_back, cv::COLOR_BGR2BGRA);
    {
        std::lock_guard lock(m_mutex);
        cv::swap(m_front, m_back);
    }
    // Asked only after the swap, so the repaint finds this frame or a newer one.
    if (!m_bRepaintAsked.exchange(true))
        m_requestRepaint();
}

bool CPreviewBuffer::Paint(QPainter& painter) const {
    std::lock_guard lock(m_mutex);
    if (m_front.empty())
        return false;
    // The QImage borrows the pixels without copying them, so the lock must last until drawImage
    // returns.
    const QImage picture(m_front.data, m_front.cols, m_front.rows, static_cast<int>(m_front.step),
                         QImage::Format_RGB32);
    painter.drawImage(0, 0, picture);
    return true;
}

} // namespace mirava
