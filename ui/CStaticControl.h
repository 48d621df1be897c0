#pragma once
// A picture label that reports clicks and, for the title-bar buttons, swaps between a normal
// and a hover picture while the mouse is over it. Controls without hover pictures (mode items,
// menu icons) look the same whether hovered or not.

#include <QLabel>
#include <QPixmap>

class CStaticControl : public QLabel
{
    Q_OBJECT
public:
    explicit CStaticControl(int controlId, QWidget* parent = nullptr);

    int controlId() const { return m_nId; }

    // Pictures of a title-bar button; the control takes the size of the picture it shows.
    void setHoverImages(const QPixmap& normal, const QPixmap& hover);
    bool isHoverShown() const { return m_bHover; }
    // Makes the control a stop of the Tab key: it shows a frame while it has the focus, and
    // Space or Return press it.
    void setKeyboardActivatable(bool on);
    // Presses the control as a click would.
    void activate() { emit clicked(m_nId); }

signals:
    void clicked(int controlId);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showImage(const QPixmap& pm);

    int m_nId;
    QPixmap m_normal;
    QPixmap m_hover;
    bool m_bHover = false;
    bool m_bPressed = false;
};
