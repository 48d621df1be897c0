#include "ui/CStaticControl.h"

#include <QMouseEvent>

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
        if (rect().contains(event->position().toPoint()))
            emit clicked(m_nId);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
