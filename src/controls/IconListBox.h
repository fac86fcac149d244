#pragma once

#include <QIcon>
#include <QListWidget>
#include <QString>

namespace mirava {

class CCategoryDelegate;

// The list of effect categories, one 40-pixel item each with its icon and name. When the user
// makes another category current (a click, reported on the release, or a keyboard move) the list
// posts CategoryChanged once; choosing the category reported last reports nothing. UI thread only.
class CIconListBox : public QListWidget {
    Q_OBJECT

public:
    explicit CIconListBox(QWidget* pParent = nullptr);

    // Appends a category; names longer than 255 characters are cut to that.
    void AddItem(const QString& szName, const QIcon& icon);
    // Whether items drawn from now on get a sunken edge along their bottom (on at first).
    void SetShowEdge(bool bShowEdge);
    // Makes `nIndex` current, highlights it and reports it unless it was reported last.
    void SetCurSelAndNotify(int nIndex);
    int GetSelectedIndex() const { return m_nCurrent; }
    // The name at `nIndex`; empty when there is no such item.
    QString GetItemName(int nIndex) const;

signals:
    // Posted: delivered from the event loop after the input that caused it is finished.
    void CategoryChanged(int nIndex);

protected:
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void CheckSelection();
    int NearestRow(const QPoint& point) const;

    CCategoryDelegate* m_pDelegate;
    int m_nCurrent = -1;
    int m_nLastNotified = -1;
};

} // namespace mirava
