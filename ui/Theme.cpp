/*
 * Gives the application its light or dark look and supplies matching colours and icons.
 * Theme::apply installs Fusion wrapped in IndicatorStyle, which changes focus frames and indicator
 * borders, and then sets the palette. The theme-dependent colours ask isDark instead, which reads
 * theApp().m_nTheme; apply does not store its argument, so the caller must keep that field in step
 * with it. Icons pass from image, which loads and scales, through tinted, which recolours, to
 * icon, which picks the shade for the theme.
 */
#include "ui/Theme.h"

#include "app/VantrellFileEraserApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QImageReader>

namespace {

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(250, 250, 250));
    p.setColor(QPalette::WindowText, QColor(30, 30, 30));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    p.setColor(QPalette::Text, QColor(30, 30, 30));
    p.setColor(QPalette::Button, QColor(240, 240, 240));
    p.setColor(QPalette::ButtonText, QColor(30, 30, 30));
    // The same blue as Theme::accent(), written out here and in darkPalette. The focus frames take
    // their colour from this role, so a new accent has to be entered in all three places.
    p.setColor(QPalette::Highlight, QColor(12, 130, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipText, QColor(30, 30, 30));
    p.setColor(QPalette::Link, QColor(12, 130, 228));
    p.setColor(QPalette::PlaceholderText, QColor(120, 120, 120));
    p.setColor(QPalette::Mid, QColor(200, 200, 200));
    p.setColor(QPalette::Dark, QColor(160, 160, 160));
    p.setColor(QPalette::Light, Qt::white);
    // The Disabled colours must come after the general ones: setColor without a group sets every
    // group and would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, QColor(240, 240, 240));
    p.setColor(QPalette::Base, QColor(43, 43, 43));
    p.setColor(QPalette::AlternateBase, QColor(52, 52, 52));
    p.setColor(QPalette::Text, QColor(240, 240, 240));
    p.setColor(QPalette::Button, QColor(50, 50, 50));
    p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    p.setColor(QPalette::Highlight, QColor(12, 130, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 50));
    p.setColor(QPalette::ToolTipText, QColor(240, 240, 240));
    p.setColor(QPalette::Link, QColor(80, 170, 255));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Mid, QColor(70, 70, 70));
    p.setColor(QPalette::Dark, QColor(20, 20, 20));
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return p;
}

// Fusion outlines check boxes and radio buttons in a shade of the window colour, which on the
// dark window all but vanishes: in the dark look they get a light border of their own.
class IndicatorStyle : public QProxyStyle
{
public:
    // The proxy style takes ownership of base. m_dark is fixed for the life of the style, so a
    // change of theme needs a new style object.
    IndicatorStyle(QStyle* base, bool dark) : QProxyStyle(base), m_dark(dark) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect) {
            // Fusion's focus frame is a faint tint; the keyboard's place must be plain to see.
            drawFocusFrame(option->rect, option->palette, painter);
            return;
        }
        // Fusion draws first, so that the border added below lies on top of its faint outline.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (!m_dark || (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton))
            return;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(enabled ? QColor(168, 168, 176) : QColor(90, 90, 96), 1));
        // Half a pixel inwards centres the 1-pixel pen on the outermost pixels: a 16 by 16 rect
        // becomes 15 by 15 starting at 0.5, and the line is neither blurred nor cut off.
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(r);
        else
            painter->drawRoundedRect(r, 2, 2);
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        // A flat button ("Skip", "Reset") has no panel that could show the keyboard focus.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButton && button && (button->features & QStyleOptionButton::Flat)
            && (option->state & State_HasFocus))
            drawFocusFrame(option->rect.adjusted(1, 1, -1, -1), option->palette, painter);
    }

private:
    static void drawFocusFrame(const QRect& rect, const QPalette& palette, QPainter* painter)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
        // With a 1-pixel pen, drawRect covers one pixel more than the given width and height, so a
        // 20 by 10 rect is passed as 19 by 9 to stay inside.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    bool m_dark;
};

qreal devicePixelRatio()
{
    // Falls back to 1.0 while there is no application object.
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

} // namespace

void Theme::apply(int theme)
{
    if (theme != Light && theme != Dark)
        return;
    // The application takes ownership of the new style. If Fusion cannot be created, the current
    // style stays and only the palette changes.
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new IndicatorStyle(fusion, theme == Dark));
    QApplication::setPalette(theme == Dark ? darkPalette() : lightPalette());
}

bool Theme::isDark()
{
    return theApp().m_nTheme == Dark;
}

QColor Theme::pageTitle()
{
    return isDark() ? QColor(Qt::white) : accent();
}

QColor Theme::titleBand()
{
    // On dark the band equals the palette's Window colour and blends into it; on light it is
    // slightly darker than the window's 250.
    return isDark() ? QColor(30, 30, 30) : QColor(245, 245, 245);
}

QColor Theme::buttonFace()
{
    // The light theme's grey face made an enabled Erase Now look disabled: both themes use the
    // accent colour for the buttons that act.
    return accent();
}

QPixmap Theme::image(const QString& name, const QSize& size)
{
    const qreal dpr = devicePixelRatio();
    // A 24 by 24 image at a ratio of 1.5 is read at 36 by 36 pixels; setting the ratio on the
    // pixmap below makes it take up 24 by 24 logical pixels again.
    const QSize device = size * dpr;
    QString path = QStringLiteral(":/images/") + name;
    // A name without one of the two suffixes is taken as an SVG, so a PNG must be named with its
    // suffix.
    if (!path.endsWith(QLatin1String(".svg")) && !path.endsWith(QLatin1String(".png")))
        path += QLatin1String(".svg");
    // SVG goes through Qt's image plugin, which renders straight at the wanted size.
    QImageReader reader(path);
    reader.setScaledSize(device);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    QPixmap pm = QPixmap::fromImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QPixmap Theme::tinted(const QString& name, const QSize& size, const QColor& colour)
{
    QPixmap pm = image(name, size);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    // SourceIn replaces the colour but keeps each pixel's alpha, so smooth edges stay smooth and
    // transparent areas stay empty. The fill uses the logical size because the pixmap carries the
    // pixel ratio.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), size), colour);
    p.end();
    return pm;
}

QPixmap Theme::icon(const QString& name, const QSize& size)
{
    return tinted(name, size, isDark() ? QColor(230, 230, 230) : QColor(70, 70, 78));
}
