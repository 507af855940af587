#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

/// A colour value: either RGB (0x00BBGGRR) or, with the top bit set, one of the system colours.
using TColor = std::int32_t;

constexpr TColor SystemColor(int Index) {
    return static_cast<TColor>(0x80000000u | unsigned(Index));
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clGradientInactiveCaption = SystemColor(28);

/// The colour to draw with; system colours come from the one table of this program's scheme.
QColor ColorToQColor(TColor Color);
/// A colour by its name ("clActiveCaption", "clWhite"); throws Exception for unknown names.
TColor ColorFromName(const QString& Name);
