#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

// Names too long for their place, cut so that they read from across a room: where a name is cut
// it ends in "…", after a whole word where one fits.

/// Text as it fits Width: whole when it does, else cut after the last word that fits with the
/// "…" (the spaces and the commas, colons or dashes before the cut left out), or within a
/// word where no word boundary leaves at least half of Width filled.
QString ElideAtWord(const QString& Text, const QFontMetrics& Metrics, int Width);

/// Text wrapped at words into at most MaxLines lines of Width, the last ending as ElideAtWord
/// ends it when more would follow. A word wider than Width is broken.
QStringList WrapLines(const QString& Text, const QFont& Font, int Width, int MaxLines);
