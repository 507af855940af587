#include "platform/base/LetterJump.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// A list's rows as it shows them, with the jumps over them.
struct TRows {
    explicit TRows(QStringList Names, const QString& Articles = {})
        : Names(std::move(Names)), Jump([this](int Row) { return this->Names[Row]; }) {
        Jump.SetArticles(TArticles::Parse(Articles));
        Jump.SetRows(static_cast<int>(this->Names.size()));
    }
    QStringList Names;
    TLetterJump Jump;
};

QString Badge(char32_t Letter) {
    return QString::fromUcs4(&Letter, 1);
}

} // namespace

// Case and accents fold by the collation's rules, whatever the alphabet; anything but a letter
// is filed under "#".
TEST(LetterJump, InitialsFoldCaseAndAccents) {
    const struct {
        QString Name;
        char32_t Initial;
    } Cases[] = {
        {"abba", U'A'},
        {"Émile", U'E'},
        {"e\u0301cole", U'E'}, // decomposed
        {"øystein", U'O'},
        {"Ørsted", U'O'},
        {"ßtraße", U'S'},
        {"Æther", U'A'},
        {"Łódź", U'L'},
        {"Ǆ", U'D'},
        {"ıllusion", U'I'},
        {"Zoë", U'Z'},
        {"Žižek", U'Z'},
        {"Кино", U'К'},
        {"ёлка", U'Е'},
        {"ωmega", U'Ω'},
        {"Þór", U'Þ'},
        {"10cc", U'#'},
        {"(hed) p.e.", U'#'},
        {"'Til Tuesday", U'#'},
        {"“Quoted”", U'#'},
        {"", U'#'},
        {"\U0001F3B8 Band", U'#'},
    };
    TNameFolder Folder;
    for (const auto& Case : Cases)
        EXPECT_EQ(Folder.Initial(Case.Name), Case.Initial) << Case.Name.toStdString();
}

TEST(LetterJump, ArticlesAreSkippedOnlyWhereABlankAndMoreFollow) {
    const TArticles Articles = TArticles::Parse(" The ;A ;;Die;Les ");
    EXPECT_EQ(Articles.Words(), (std::vector<QString>{"The", "A", "Die", "Les"}));
    EXPECT_TRUE(TArticles::Parse(" ; ").Empty());
    const struct {
        QString Name, Filed;
    } Cases[] = {
        {"The Beatles", "Beatles"},
        {"the beatles", "beatles"},
        {"THE   Who", "Who"},
        {"The The", "The"},
        {"The", "The"},
        {"The ", "The "},
        {"Theodore", "Theodore"},
        {"A-ha", "A-ha"},
        {"A Tribe", "Tribe"},
        {"Die Ärzte", "Ärzte"},
        {"Les Négresses", "Négresses"},
        {"Abba", "Abba"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Articles.Skip(Case.Name).toString(), Case.Filed) << Case.Name.toStdString();
    EXPECT_EQ(TArticles().Skip(u"The Beatles").toString(), "The Beatles");
}

// The number keys' letters, each key pressed again within a second for its next letter: the
// first row under it, else the first after it, else the last row.
TEST(LetterJump, NumberKeysGoToTheirLetters) {
    TRows Rows({"10cc", "ABBA", "Beatles", "Björk", "Cure", "Dion", "Pink Floyd", "Queen", "Sade",
                "Zappa"});
    const struct {
        int Digit;
        std::int64_t Time;
        int Row;
        char32_t Letter;
    } Presses[] = {
        {2, 0, 1, U'A'},    {2, 500, 2, U'B'},  {2, 1400, 4, U'C'}, // within a second of the last
        {2, 2300, 1, U'A'},                                         // after C, A again
        {2, 3400, 1, U'A'},                                         // more than a second: A afresh
        {7, 3500, 6, U'P'}, {7, 3600, 7, U'Q'}, {7, 3700, 8, U'R'}, // no R: Sade after it
        {7, 3800, 8, U'S'}, {9, 3900, 9, U'W'},                     // no W, X, Y: Zappa
        {8, 4000, 9, U'T'}, {5, 4100, 6, U'J'},                     // no J, K, L, M, N, O
        {1, 4200, 0, U'#'}, {3, 4300, 5, U'D'}, {2, 4400, 1, U'A'}, // another key between
        {0, 4500, 0, U'#'}, // the first row, under its own initial
    };
    for (const auto& Press : Presses) {
        const TJump Jump = Rows.Jump.Digit(Press.Digit, Press.Time);
        EXPECT_EQ(Jump.Row, Press.Row) << Press.Digit << " at " << Press.Time;
        EXPECT_EQ(Jump.Badge, Badge(Press.Letter)) << Press.Digit << " at " << Press.Time;
    }
    // Another key between two presses of a number key starts it afresh.
    Rows.Jump.Digit(2, 5000);
    Rows.Jump.Interrupt();
    EXPECT_EQ(Rows.Jump.Digit(2, 5100).Badge, "A");
}

TEST(LetterJump, NumberKeysWhereTheLettersRunOut) {
    TRows Letters({"Abba", "Beatles"});
    EXPECT_EQ(Letters.Jump.Digit(9, 0).Row, 1) << "nothing after W: the last row";
    EXPECT_EQ(Letters.Jump.Digit(1, 10).Row, 0) << "no sign: the first row after it";
    TRows Alphabets({"Abba", "Zappa", "Кино"});
    EXPECT_EQ(Alphabets.Jump.Digit(9, 0).Row, 1);
    TRows Cyrillic({"Abba", "Кино", "Мумий Тролль"});
    EXPECT_EQ(Cyrillic.Jump.Digit(8, 0).Row, 1) << "another alphabet comes after Z";
    TRows Empty({});
    EXPECT_EQ(Empty.Jump.Digit(2, 0).Row, -1);
    EXPECT_EQ(Empty.Jump.Digit(0, 10).Row, -1);
}

// With articles the order on screen files "The" under the word after it, and so do the jumps.
TEST(LetterJump, ArticlesAreSkippedByTheJumps) {
    TRows Rows({"Abba", "The Beatles", "Björk", "The The", "Tom Waits"}, "The ;A ");
    EXPECT_EQ(Rows.Jump.InitialOf(1), U'B');
    EXPECT_EQ(Rows.Jump.Digit(2, 0).Row, 0);
    EXPECT_EQ(Rows.Jump.Digit(2, 100).Row, 1);
    EXPECT_EQ(Rows.Jump.Digit(8, 200).Row, 3);
    EXPECT_EQ(Rows.Jump.Type("bj", 300)->Row, 2) << "ö is o";
    Rows.Jump.Interrupt();
    EXPECT_EQ(Rows.Jump.Type("t", 400)->Row, 3);
    EXPECT_EQ(Rows.Jump.Type("o", 500)->Row, 4);
}

// Letters typed within a second of each other make one prefix; the first row from the top that
// starts with it, case and accents folded.
TEST(LetterJump, TypedTextFindsThePrefix) {
    TRows Rows({"Abba", "Emerson", "Émile", "Oasis", "The Pineapples", "Pink Floyd", "Pink"},
               "The ");
    const struct {
        QString Text;
        std::int64_t Time;
        std::optional<int> Row;
        QString Badge;
    } Keys[] = {
        {"e", 0, 1, "e"},
        {"M", 300, 1, "eM"},
        {"i", 600, 2, "eMi"},
        {"x", 900, -1, "eMix"}, // nothing starts with it: the highlight stays
        {"p", 2000, 4, "p"},    // a second later, afresh; the article skipped
        {"i", 2100, 4, "pi"},
        {"n", 2200, 4, "pin"},
        {"k", 2300, 5, "pink"},
        {" ", 2400, 5, "pink "},
        {"F", 2500, 5, "pink F"},
        {"\u00f8", 4000, 3, "\u00f8"}, // ø is O
        {" ", 6000, std::nullopt, ""}, // a blank starts nothing: the key is the list's own
    };
    for (const auto& Key : Keys) {
        const std::optional<TJump> Jump = Rows.Jump.Type(Key.Text, Key.Time);
        ASSERT_EQ(Jump.has_value(), Key.Row.has_value()) << Key.Text.toStdString();
        if (!Jump)
            continue;
        EXPECT_EQ(Jump->Row, *Key.Row) << Key.Text.toStdString();
        EXPECT_EQ(Jump->Badge, Key.Badge) << Key.Text.toStdString();
    }
}

// Left and Right by initials: forward to the start of the next run of one initial, back to the
// nearest start above.
TEST(LetterJump, StepsGoByRunsOfOneInitial) {
    TRows Rows({"10cc", "Abba", "Ace", "Beatles", "Björk", "Cure"});
    const struct {
        int From;
        bool Forward;
        int Row;
        QString Badge;
    } Steps[] = {
        {0, true, 1, "A"},  {1, true, 3, "B"},  {2, true, 3, "B"},  {4, true, 5, "C"},
        {5, true, -1, ""},  {-1, true, 0, "#"}, {5, false, 3, "B"}, {4, false, 3, "B"},
        {3, false, 1, "A"}, {2, false, 1, "A"}, {1, false, 0, "#"}, {0, false, -1, ""},
    };
    for (const auto& Step : Steps) {
        const TJump Jump = Rows.Jump.Step(Step.From, Step.Forward);
        EXPECT_EQ(Jump.Row, Step.Row) << Step.From << (Step.Forward ? " forward" : " back");
        EXPECT_EQ(Jump.Badge, Step.Badge) << Step.From << (Step.Forward ? " forward" : " back");
    }
}

// A list filled again is read afresh.
TEST(LetterJump, NewRowsAreReadAfresh) {
    TRows Rows({"Abba", "Cure"});
    EXPECT_EQ(Rows.Jump.Digit(2, 0).Row, 0);
    Rows.Names = QStringList{"Beatles", "Cure", "Abba"};
    Rows.Jump.SetRows(3);
    EXPECT_EQ(Rows.Jump.Digit(2, 5000).Row, 2);
}
