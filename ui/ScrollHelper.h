#pragma once
// Vertical scrolling of a page whose rows are placed at fixed positions: the page's own scroll
// bar (arrows, track and thumb), the mouse wheel and the keys Page Up, Page Down, Home and End
// move every child of the page together. One helper per page window; re-attaching starts again
// at the top.

#include <QObject>
#include <QPointer>
#include <QSize>

class QScrollBar;
class QWidget;

class ScrollHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLineStep = 60;

    // Scroll codes of the page's scroll bar.
    enum Code { LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4,
                ThumbTrack = 5 };

    // Attaches to owner (which must outlive the helper or be destroyed with it: the helper is a
    // child of the owner) with the given content height in pixels. fullScreenWidth sets the
    // stored display width (622 below 1600 px, else width - 930); it plays no part in scrolling.
    ScrollHelper(QWidget* owner, int contentHeight, int fullScreenWidth);
    ~ScrollHelper() override;

    void Scroll(int code, int trackPosition = 0);
    // Wheel with delta (multiples of 120 per notch) and the system's wheel setting in lines
    // (-1: one page per notch). False when nothing can scroll.
    bool OnMouseWheel(int delta, int wheelLines);
    // Page Up, Page Down, Home and End; false for other keys or when nothing can scroll.
    bool OnKey(int key);
    // Scrolls so that a control of the page is in view (after Tab has reached it).
    void ensureVisible(QWidget* w);
    void UpdateScrollInfo();

    int scrollPosition() const { return m_y; }
    int pageHeight() const { return m_pageHeight; }
    QSize displaySize() const { return m_display; }
    QScrollBar* scrollBar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shiftChildren(int dy);
    void placeBar();
    void onBarAction(int action);

    QPointer<QWidget> m_owner;
    QScrollBar* m_bar = nullptr;
    QSize m_display;
    int m_pageHeight = 0;
    int m_y = 0;
    bool m_inAction = false;
};
