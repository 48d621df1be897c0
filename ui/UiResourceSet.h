#pragma once
// The fonts and brushes that every window shares. Windows pick a font or a colour by its slot
// index instead of making their own, so the whole program changes look in one place.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <array>

class UiResourceSet
{
public:
    static constexpr int kFontSlots = 11;
    static constexpr int kBrushSlots = 10;

    // Standard slots used across the windows.
    enum FontSlot {
        FontTitle = 1,       // large page titles
        FontSubtitle = 2,    // sub-titles, progress texts
        FontSmallHeading = 3,
        FontHeading = 4,     // section headings
        FontNote = 7,
        FontText = 8,        // standard text of every control
        FontTextBold = 9,
        FontButton = 10,     // bottom buttons of the main window
    };

    UiResourceSet();

    // The set owned by the application object; created on first use (needs a QGuiApplication).
    static UiResourceSet& get();

    // Builds the fonts for the screen's scale factor (1.0 at 96 DPI). Fonts are made once; a
    // later change of the screen scale does not re-create them.
    void CreateFonts(double scaleFactor);

    const QFont& font(int slot) const;
    // Cell height (ascent + descent) in pixels that the font of slot was made for; 0 for an
    // empty slot.
    int cellHeight(int slot) const;
    const QBrush& brush(int slot) const;
    QColor color(int slot) const { return brush(slot).color(); }

    // v scaled by f and rounded the way every layout value of the windows is: v*f + 0.5
    // truncated, unchanged when f is 1.
    static int scaled(int v, double f);

private:
    std::array<QFont, kFontSlots> m_fonts;
    std::array<int, kFontSlots> m_cellHeights{};
    std::array<QBrush, kBrushSlots> m_brushes;
};
