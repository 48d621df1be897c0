#include "ui/UiResourceSet.h"

#include "ui/AppServices.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

struct FontSpec
{
    int slot;
    int height;   // cell height at 100 %
    int weight;   // Windows weight: 400 normal, 600 semibold
};

constexpr FontSpec kFonts[] = {
    {1, 32, 400}, {2, 22, 400}, {3, 14, 600}, {4, 19, 600},
    {7, 13, 400}, {8, 18, 400}, {9, 18, 600}, {10, 24, 400},
};

constexpr QRgb kBrushColours[UiResourceSet::kBrushSlots] = {
    qRgb(255, 255, 255), qRgb(255, 247, 204), qRgb(12, 130, 228), qRgb(245, 245, 245),
    qRgb(30, 30, 30),    qRgb(255, 255, 255), qRgb(12, 130, 228), qRgb(214, 31, 38),
    qRgb(227, 227, 227), qRgb(0, 0, 0),
};

double screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // Qt already maps device pixels to logical ones; only a logical DPI above 96 (a user's
    // font-DPI setting) enlarges our fonts further.
    const double dpi = screen->logicalDotsPerInchX();
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

} // namespace

UiResourceSet::UiResourceSet()
{
    for (int i = 0; i < kBrushSlots; ++i)
        m_brushes[i] = QBrush(QColor::fromRgb(kBrushColours[i]));
}

UiResourceSet& UiResourceSet::get()
{
    if (!appServices().uiResources) {
        auto set = std::make_shared<UiResourceSet>();
        set->CreateFonts(screenScale());
        appServices().uiResources = set;
    }
    return *appServices().uiResources;
}

int UiResourceSet::scaled(int v, double f)
{
    if (f == 1.0)
        return v;
    return static_cast<int>(v * f + 0.5);
}

void UiResourceSet::CreateFonts(double scaleFactor)
{
    for (const FontSpec& spec : kFonts) {
        const int cell = scaled(spec.height, scaleFactor);
        QFont f;
        // Segoe UI where installed; DejaVu Sans is the Debian stand-in, and fontconfig falls
        // back to IPAGothic for Japanese glyphs.
        f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"),
                       QStringLiteral("IPAGothic")});
        // The windows speak of cell heights (ascent + descent); the em size of Segoe UI and
        // DejaVu Sans is about three quarters of that.
        f.setPixelSize(qMax(1, (cell * 3 + 2) / 4));
        f.setWeight(spec.weight >= 600 ? QFont::DemiBold : QFont::Normal);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        m_fonts[spec.slot] = f;
        m_cellHeights[spec.slot] = cell;
    }
}

const QFont& UiResourceSet::font(int slot) const
{
    static const QFont fallback;
    if (slot < 0 || slot >= kFontSlots || m_cellHeights[slot] == 0)
        return fallback;
    return m_fonts[slot];
}

int UiResourceSet::cellHeight(int slot) const
{
    return (slot >= 0 && slot < kFontSlots) ? m_cellHeights[slot] : 0;
}

const QBrush& UiResourceSet::brush(int slot) const
{
    static const QBrush fallback;
    return (slot >= 0 && slot < kBrushSlots) ? m_brushes[slot] : fallback;
}
