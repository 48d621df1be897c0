/*
 * Moves the direct children of a page widget up and down when its content is taller than the page.
 * Bar actions, the wheel and key events caught by an event filter on the owner, and focus changes
 * all lead to Scroll, which limits the move, updates m_y, sets the bar and shifts the children the
 * opposite way. Children are moved by differences, so m_y must always match the shift already
 * applied to them. A resize goes through UpdateScrollInfo instead; a page height of 0 means that
 * the content fits and scrolling is off.
 */
#include "ui/ScrollHelper.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>

ScrollHelper::ScrollHelper(QWidget* owner, int contentHeight, int fullScreenWidth)
    : QObject(owner), m_owner(owner)
{
    m_display = QSize(fullScreenWidth < 1600 ? 622 : fullScreenWidth - 930, contentHeight);
    if (!m_owner)
        return;
    m_bar = new QScrollBar(Qt::Vertical, m_owner);
    m_bar->setObjectName(QStringLiteral("pageScrollBar"));
    m_bar->setSingleStep(kLineStep);
    connect(m_bar, &QAbstractSlider::actionTriggered, this, &ScrollHelper::onBarAction);
    m_owner->installEventFilter(this);
    // A control that Tab reaches below or above the visible part is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { ensureVisible(now); });
    placeBar();
    m_bar->show();
    UpdateScrollInfo();
}

ScrollHelper::~ScrollHelper()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
}

void ScrollHelper::placeBar()
{
    if (!m_owner || !m_bar)
        return;
    // The bar lies over the owner's right edge and is raised so that no sibling covers it.
    const int w = m_owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_bar->setGeometry(m_owner->width() - w, 0, w, m_owner->height());
    m_bar->raise();
}

void ScrollHelper::shiftChildren(int dy)
{
    if (!m_owner || dy == 0)
        return;
    // Moving direct children is enough, since nested widgets travel with their parent; the bar
    // must stay put, and a child window has its own screen position.
    for (QObject* o : m_owner->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_bar || w->isWindow())
            continue;
        w->move(w->x(), w->y() + dy);
    }
    m_owner->update();
}

void ScrollHelper::Scroll(int code, int trackPosition)
{
    if (!m_owner || code < LineUp || code > ThumbTrack)
        return;
    // Content that fits has nothing to scroll (the bar is disabled then).
    if (m_pageHeight <= 0)
        return;
    int change = 0;
    switch (code) {
    case LineUp: change = -kLineStep; break;
    case LineDown: change = kLineStep; break;
    case PageUp: change = -m_pageHeight; break;
    case PageDown: change = m_pageHeight; break;
    default: change = trackPosition - m_y; break;
    }
    const int maximum = m_display.height() - m_pageHeight;
    // Limits the target to 0..maximum. With content 1000 high, a page of 400 and m_y at 580, a
    // line down asks for 640, so change shrinks from 60 to 20 and m_y ends at 600.
    if (m_y + change > maximum)
        change = maximum - m_y;
    else if (m_y + change < 0)
        change = -m_y;
    if (change == 0)
        return;
    m_y += change;
    if (m_bar) {
        // Signals are blocked so that moving the bar to m_y does not set off another bar action.
        const bool saved = m_bar->blockSignals(true);
        m_bar->setValue(m_y);
        m_bar->setSliderPosition(m_y);
        m_bar->blockSignals(saved);
    }
    shiftChildren(-change);
}

bool ScrollHelper::OnMouseWheel(int delta, int wheelLines)
{
    if (!m_owner || m_pageHeight <= 0)
        return false;
    const bool up = delta > 0;
    if (wheelLines == -1) {
        Scroll(up ? PageUp : PageDown);
        return true;
    }
    // Below six lines an event is one line step, from there on a third of the lines: delta 240 at
    // 3 lines gives n = 6, so two steps or 120 pixels.
    const int n = (std::abs(delta) / 120) * wheelLines;
    const int steps = n >= 6 ? n / 3 : 1;
    for (int i = 0; i < steps; ++i)
        Scroll(up ? LineUp : LineDown);
    return true;
}

void ScrollHelper::UpdateScrollInfo()
{
    if (!m_owner)
        return;
    const int h = m_owner->height();
    const int displayHeight = m_display.height();
    const int oldY = m_y;
    if (h < displayHeight) {
        // Keeps the relative place, so it needs the old page height before that is overwritten:
        // m_y 300 on a page of 400 becomes 375 when the page grows to 500.
        if (m_pageHeight > 0 && m_y > 0)
            m_y = static_cast<int>(static_cast<double>(m_y) * h / m_pageHeight);
        m_pageHeight = h;
        m_y = qMin(m_y, displayHeight - h);
    } else {
        m_pageHeight = 0;
        m_y = 0;
    }
    if (m_bar) {
        placeBar();
        const bool saved = m_bar->blockSignals(true);
        // The range is set before the value, because setValue limits the value to the current
        // range.
        m_bar->setRange(0, m_pageHeight > 0 ? displayHeight - m_pageHeight : 0);
        m_bar->setPageStep(m_pageHeight > 0 ? m_pageHeight : 1);
        m_bar->setValue(m_y);
        // Shown but disabled when everything fits, so the page does not jump in width.
        m_bar->setEnabled(m_pageHeight > 0);
        m_bar->blockSignals(saved);
    }
    shiftChildren(oldY - m_y);
}

void ScrollHelper::onBarAction(int action)
{
    if (m_inAction)
        return;
    m_inAction = true;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: Scroll(LineUp); break;
    case QAbstractSlider::SliderSingleStepAdd: Scroll(LineDown); break;
    case QAbstractSlider::SliderPageStepSub: Scroll(PageUp); break;
    case QAbstractSlider::SliderPageStepAdd: Scroll(PageDown); break;
    // When the bar reports a drag, its slider position has moved but its value has not, so the
    // position is read.
    case QAbstractSlider::SliderMove: Scroll(ThumbTrack, m_bar->sliderPosition()); break;
    case QAbstractSlider::SliderToMinimum: Scroll(ThumbPosition, 0); break;
    case QAbstractSlider::SliderToMaximum: Scroll(ThumbPosition, m_bar->maximum()); break;
    default: break;
    }
    // The slider applies its own idea of the position after this handler; keep ours.
    m_bar->setSliderPosition(m_y);
    m_inAction = false;
}

void ScrollHelper::ensureVisible(QWidget* w)
{
    if (!m_owner || !w || w == m_bar || m_pageHeight <= 0 || !m_owner->isAncestorOf(w))
        return;
    const QRect r(w->mapTo(m_owner.data(), QPoint(0, 0)), w->size());
    // Both branches leave 8 pixels clear. With a page of 400 and m_y at 100, a bottom edge at 430
    // gives the target 139, which brings that edge to 391.
    if (r.top() < 0)
        Scroll(ThumbPosition, m_y + r.top() - 8);
    else if (r.bottom() >= m_pageHeight)
        Scroll(ThumbPosition, m_y + r.bottom() - m_pageHeight + 9);
}

bool ScrollHelper::OnKey(int key)
{
    if (!m_owner || m_pageHeight <= 0)
        return false;
    switch (key) {
    case Qt::Key_PageUp: Scroll(PageUp); return true;
    case Qt::Key_PageDown: Scroll(PageDown); return true;
    case Qt::Key_Home: Scroll(ThumbPosition, 0); return true;
    case Qt::Key_End: Scroll(ThumbPosition, m_display.height() - m_pageHeight); return true;
    default: return false;
    }
}

bool ScrollHelper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner) {
        if (event->type() == QEvent::KeyPress) {
            // The page's keys, and those its controls leave unused: Page Up and Down, Home, End.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier && OnKey(key->key())) {
                key->accept();
                return true;
            }
        } else if (event->type() == QEvent::Resize) {
            // The event is not consumed, so the owner still does its own resize handling.
            UpdateScrollInfo();
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (OnMouseWheel(wheel->angleDelta().y(), QApplication::wheelScrollLines())) {
                wheel->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
