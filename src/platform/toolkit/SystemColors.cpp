#include "platform/toolkit/SystemColors.h"

#include "platform/base/Exceptions.h"

#include <array>

namespace {

struct TNamedColor {
    const char* Name;
    TColor Color;
    QRgb Rgb; // what a system colour looks like in this program's scheme
};

// Chosen for a television across a room: white captions stay readable on every fill, and the
// selected fill (a saturated blue) is far from the unselected ones (dark slate).
constexpr std::array<TNamedColor, 10> Table{{
    {"clBlack", clBlack, 0xFF000000},
    {"clWhite", clWhite, 0xFFFFFFFF},
    {"clActiveCaption", clActiveCaption, 0xFF1F63E0},
    {"clInactiveCaption", clInactiveCaption, 0xFF2B3147},
    {"clGradientInactiveCaption", clGradientInactiveCaption, 0xFF363C58},
    {"clWindow", clWindow, 0xFFFFFFFF},
    {"clWindowText", clWindowText, 0xFF000000},
    {"clHighlight", clHighlight, 0xFF1F63E0},
    {"clHighlightText", clHighlightText, 0xFFFFFFFF},
    {"clBtnFace", clBtnFace, 0xFF1C1E2C},
}};

} // namespace

QColor ColorToQColor(TColor Color) {
    if (static_cast<std::uint32_t>(Color) & 0x80000000u) {
        for (const auto& Entry : Table)
            if (Entry.Color == Color)
                return QColor::fromRgba(Entry.Rgb);
        return QColor(Qt::black);
    }
    const auto Value = static_cast<std::uint32_t>(Color);
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

TColor ColorFromName(const QString& Name) {
    for (const auto& Entry : Table)
        if (Name == QLatin1String(Entry.Name))
            return Entry.Color;
    throw Exception("Unknown colour name '" + Name.toStdString() + "'");
}
