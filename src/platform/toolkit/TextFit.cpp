/*
 * Shortens text by its measured pixel width: one routine cuts a single line at a word, the other
 * lays out several lines and hands the rest of the text to the first for the last line.
 */
#include "platform/toolkit/TextFit.h"

#include <QTextLayout>
#include <QTextOption>

namespace {

bool EndsBadly(QChar Char) {
    return Char.isSpace() || Char == QLatin1Char(',') || Char == QLatin1Char(';') ||
           Char == QLatin1Char(':') || Char == QLatin1Char('-') || Char == QChar(0x2013) ||
           Char == QChar(0x2014);
}

} // namespace

QString ElideAtWord(const QString& Text, const QFontMetrics& Metrics, int Width) {
    if (Metrics.horizontalAdvance(Text) <= Width)
        return Text;
    const QString Cut = Metrics.elidedText(Text, Qt::ElideRight, Width);
    // What of the text fits beside the ellipsis.
    const qsizetype Kept = std::max<qsizetype>(0, Cut.size() - 1);
    // A cut inside a word goes back to that word's start: "Abbey Ro…" from "Abbey Road" has 8
    // characters kept, steps back to 6, then to 5 as the space goes. A cut right before a space
    // keeps its word.
    qsizetype Word = Kept;
    if (Word < Text.size() && !Text.at(Word).isSpace())
        while (Word > 0 && !Text.at(Word - 1).isSpace())
            --Word;
    while (Word > 0 && EndsBadly(Text.at(Word - 1)))
        --Word;
    const QString Ellipsis(QChar(0x2026));
    // With Width 150 the words left must measure at least 75, else the cut within the word stands.
    if (Word > 0 && Metrics.horizontalAdvance(Text.left(Word)) >= Width / 2)
        return Text.left(Word) + Ellipsis;
    return Cut;
}

QStringList WrapLines(const QString& Text, const QFont& Font, int Width, int MaxLines) {
    QStringList Lines;
    if (MaxLines <= 0 || Width <= 0)
        return Lines;
    QTextLayout Layout(Text, Font);
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Wrap);
    Layout.beginLayout();
    for (;;) {
        QTextLine Line = Layout.createLine();
        if (!Line.isValid())
            break;
        // The line's length is known only once its width is set.
        Line.setLineWidth(Width);
        if (Lines.size() == MaxLines - 1) {
            // The last line takes the rest, cut to fit.
            Lines << ElideAtWord(Text.mid(Line.textStart()).trimmed(), QFontMetrics(Font), Width);
            break;
        }
        Lines << Text.mid(Line.textStart(), Line.textLength()).trimmed();
    }
    Layout.endLayout();
    return Lines;
}
