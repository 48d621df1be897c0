/*
 * Turns a picture label into a control that mouse and keyboard can press. Enter and leave events
 * swap the two stored pictures through showImage, which also fits the control to the picture. A
 * left press arms m_bPressed and the release that follows emits clicked with the control's id;
 * keys reach the same signal through activate, but only while a focus policy is set.
 */
#include "ui/CStaticControl.h"

#include "ui/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CStaticControl::CStaticControl(int controlId, QWidget* parent) : QLabel(parent), m_nId(controlId)
{
    setObjectName(QStringLiteral("ctl%1").arg(controlId));
    setCursor(Qt::PointingHandCursor);
}

void CStaticControl::setHoverImages(const QPixmap& normal, const QPixmap& hover)
{
    m_normal = normal;
    m_hover = hover;
    showImage(m_bHover ? m_hover : m_normal);
}

void CStaticControl::showImage(const QPixmap& pm)
{
    // A null picture leaves the present picture and size as they are, so setHoverImages and the
    // hover events cannot blank the control.
    if (pm.isNull())
        return;
    setPixmap(pm);
    resize(pm.deviceIndependentSize().toSize());
    update();
}

void CStaticControl::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (m_hover.isNull())
        return;
    m_bHover = true;
    showImage(m_hover);
}

void CStaticControl::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_bPressed = false;
    if (m_normal.isNull())
        return;
    m_bHover = false;
    showImage(m_normal);
}

void CStaticControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CStaticControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bPressed) {
        m_bPressed = false;
        event->accept();
        // A release outside the control still arrives here after a press inside; it disarms the
        // press without a click.
        if (rect().contains(event->position().toPoint()))
            emit clicked(m_nId);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticControl::setKeyboardActivatable(bool on)
{
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void CStaticControl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (focusPolicy() != Qt::NoFocus
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select)) {
        event->accept();
        activate();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CStaticControl::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The keyboard focus: a frame inside the picture, in the colour of the bottom buttons' focus
    // frame, which stands out from both themes and from a selected mode item.
    QPainter p(this);
    QPen pen(Theme::isDark() ? QColor(Qt::white) : QColor(0x06, 0x2c, 0x4d));
    pen.setWidth(2);
    p.setPen(pen);
    // The inset keeps the 2-pixel pen inside the widget: at width 40 the vertical lines run at x 1
    // and 38.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
