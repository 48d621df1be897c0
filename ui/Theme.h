#pragma once
// The program's two looks: Fusion with our own light and dark palettes, plus the handful of
// theme-dependent colours the windows use directly.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class Theme
{
public:
    enum { Light = 0, Dark = 1 };

    // Sets Fusion and the palette of theme on the application. Values other than 0 and 1
    // leave the current look unchanged.
    static void apply(int theme);
    // The theme the program runs with (theApp().m_nTheme).
    static bool isDark();

    static QColor accent() { return QColor(12, 130, 228); }
    static QColor stopRed() { return QColor(214, 31, 38); }
    // Title colour of the pages: white on dark, accent blue on light.
    static QColor pageTitle();
    // Background of the main window's title band.
    static QColor titleBand();
    // Face colour of Erase Now, OK and Next.
    static QColor buttonFace();

    // An image of res/images (":/images/<name>.svg" or ".png"), rendered at size in logical
    // pixels for the screen's device pixel ratio. A null pixmap when it cannot be loaded.
    static QPixmap image(const QString& name, const QSize& size);
    // The same image with every opaque pixel painted in colour (for monochrome icons that
    // must follow the theme).
    static QPixmap tinted(const QString& name, const QSize& size, const QColor& colour);
    // Monochrome icon in the theme's icon colour.
    static QPixmap icon(const QString& name, const QSize& size);
};
