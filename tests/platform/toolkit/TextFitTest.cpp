#include "platform/toolkit/TextFit.h"

#include <gtest/gtest.h>

namespace {

QFont ScreenFont() {
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(20);
    return Font;
}

int WidthOf(const QString& Text) {
    return QFontMetrics(ScreenFont()).horizontalAdvance(Text);
}

} // namespace

// Cut names end after a whole word and "…", never after a comma or a colon, and a name that has
// no word to cut at is cut within it.
TEST(TextFit, ElideAtWordCutsAfterAWholeWord) {
    const QString Ellipsis(QChar(0x2026));
    const QString Album = QStringLiteral("Symphonies and Overtures: The Complete Recordings");
    const QString Long(60, QLatin1Char('n'));
    const struct {
        QString Text;
        int Width;
        QString Shown;
    } Cases[] = {
        {Album, WidthOf(Album), Album},
        {Album, WidthOf(Album) - 1,
         QStringLiteral("Symphonies and Overtures: The Complete") + Ellipsis},
        {Album, WidthOf(QStringLiteral("Symphonies and Overtures: Th") + Ellipsis),
         QStringLiteral("Symphonies and Overtures") + Ellipsis},
        {QStringLiteral("Bach: Goldberg \u2014 Variations"),
         WidthOf(QStringLiteral("Bach: Goldberg \u2014 Va") + Ellipsis),
         QStringLiteral("Bach: Goldberg") + Ellipsis},
        {Long, 200, QFontMetrics(ScreenFont()).elidedText(Long, Qt::ElideRight, 200)},
        // The only word boundary would leave most of the place empty.
        {QStringLiteral("A ") + Long, 200,
         QFontMetrics(ScreenFont()).elidedText(QStringLiteral("A ") + Long, Qt::ElideRight, 200)},
    };
    for (const auto& Case : Cases) {
        const QString Shown = ElideAtWord(Case.Text, QFontMetrics(ScreenFont()), Case.Width);
        EXPECT_EQ(Shown, Case.Shown) << Case.Text.toStdString() << " in " << Case.Width;
        EXPECT_LE(WidthOf(Shown), Case.Width) << Case.Text.toStdString();
    }
}

TEST(TextFit, WrapLinesFillsTheLinesAndCutsTheLast) {
    const QString Ellipsis(QChar(0x2026));
    const QString Title = QStringLiteral("Allegro ma non troppo, un poco maestoso, the first "
                                         "movement of the Ninth Symphony in D minor");
    const int Width = 300;
    const QStringList Two = WrapLines(Title, ScreenFont(), Width, 2);
    ASSERT_EQ(Two.size(), 2);
    EXPECT_TRUE(Title.startsWith(Two[0] + QLatin1Char(' ')));
    EXPECT_TRUE(Two[1].endsWith(Ellipsis));
    for (const QString& Line : Two)
        EXPECT_LE(WidthOf(Line), Width) << Line.toStdString();
    EXPECT_EQ(WrapLines(QStringLiteral("Intro"), ScreenFont(), Width, 2),
              QStringList{QStringLiteral("Intro")});
    // A word wider than the line is broken, not left to overflow it.
    const QStringList Broken = WrapLines(QString(80, QLatin1Char('n')), ScreenFont(), Width, 2);
    ASSERT_EQ(Broken.size(), 2);
    EXPECT_LE(WidthOf(Broken[0]), Width);
    EXPECT_TRUE(Broken[1].endsWith(Ellipsis));
}
