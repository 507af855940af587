#include "platform/base/LetterJump.h"

#include <QLocale>
#include <array>

QCollator NameCollator() {
    QCollator Collator(QLocale(QLocale::English, QLocale::UnitedStates));
    Collator.setNumericMode(true);
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    return Collator;
}

TArticles TArticles::Parse(const QString& Setting) {
    TArticles Articles;
    for (const QString& Item : Setting.split(QLatin1Char(';'))) {
        QString Word = Item.trimmed();
        if (!Word.isEmpty())
            Articles.FWords.push_back(std::move(Word));
    }
    return Articles;
}

QStringView TArticles::Skip(QStringView Name) const {
    if (FWords.empty() || Name.isEmpty())
        return Name;
    // Most names begin with none of the words' letters: one look at the first tells.
    const QChar First = Name.front().toCaseFolded();
    for (const QString& Word : FWords) {
        if (Word.front().toCaseFolded() != First || Name.size() <= Word.size() ||
            !Name.startsWith(Word, Qt::CaseInsensitive) || !Name[Word.size()].isSpace())
            continue;
        qsizetype Start = Word.size();
        while (Start < Name.size() && Name[Start].isSpace())
            ++Start;
        if (Start < Name.size())
            return Name.mid(Start);
    }
    return Name;
}

namespace {

// The code point at Index, which moves past it; a lone surrogate stands for itself.
char32_t NextCodePoint(QStringView Text, qsizetype& Index) {
    const QChar First = Text[Index++];
    if (First.isHighSurrogate() && Index < Text.size() && Text[Index].isLowSurrogate())
        return QChar::surrogateToUcs4(First, Text[Index++]);
    return First.unicode();
}

bool IsMark(char32_t C) {
    const auto Category = QChar::category(C);
    return Category == QChar::Mark_NonSpacing || Category == QChar::Mark_SpacingCombining ||
           Category == QChar::Mark_Enclosing;
}

QString OfCodePoint(char32_t C) {
    return QString::fromUcs4(&C, 1);
}

} // namespace

TNameFolder::TNameFolder() : FCollator(NameCollator()) {}

char32_t TNameFolder::FoldLetter(char32_t C) {
    if (C >= U'a' && C <= U'z')
        return C - U'a' + U'A';
    if (C >= U'A' && C <= U'Z')
        return C;
    if (C < 0x80 || !QChar::isLetter(C))
        return 0;
    if (const auto Known = FKnown.find(C); Known != FKnown.end())
        return Known->second;
    // A letter the collation files among a to z goes under the last of those it sorts at or
    // after: é after e and before f, ø after o (a variant of it), ß as "ss". Anything past every
    // variant of z belongs to another alphabet.
    const QString Letter = OfCodePoint(C);
    static const QString PastZ = QStringLiteral("z") + QChar(0xFFFF);
    char32_t Folded = 0;
    if (FCollator.compare(QStringLiteral("a"), Letter) <= 0 &&
        FCollator.compare(Letter, PastZ) < 0) {
        char32_t Low = U'A', High = U'Z';
        while (Low < High) {
            const char32_t Middle = (Low + High + 1) / 2;
            if (FCollator.compare(OfCodePoint(Middle), Letter) <= 0)
                Low = Middle;
            else
                High = Middle - 1;
        }
        Folded = Low;
    } else {
        // Its base letter, as a capital: ё is Е, ά is Α.
        const QString Base = Letter.normalized(QString::NormalizationForm_D);
        qsizetype Index = 0;
        Folded = QChar::toUpper(NextCodePoint(Base, Index));
    }
    FKnown.emplace(C, Folded);
    return Folded;
}

char32_t TNameFolder::Initial(QStringView Name) {
    if (Name.isEmpty())
        return Sign;
    qsizetype Index = 0;
    const char32_t Folded = FoldLetter(NextCodePoint(Name, Index));
    return Folded != 0 ? Folded : Sign;
}

std::u32string TNameFolder::Fold(QStringView Text, std::size_t Max) {
    std::u32string Folded;
    for (qsizetype Index = 0; Index < Text.size() && Folded.size() < Max;) {
        const char32_t C = NextCodePoint(Text, Index);
        if (IsMark(C))
            continue;
        const char32_t Letter = FoldLetter(C);
        Folded += Letter != 0 ? Letter : QChar::toCaseFolded(C);
    }
    return Folded;
}

namespace {

// The letters of the number keys, as phones print them.
constexpr std::array<const char32_t*, 10> KeyLetters = {U"",    U"#",   U"ABC",  U"DEF", U"GHI",
                                                        U"JKL", U"MNO", U"PQRS", U"TUV", U"WXYZ"};

// Where an initial comes in a list's order: signs and digits first, then A to Z, then the
// letters of other alphabets.
int Rank(char32_t Initial) {
    if (Initial == TNameFolder::Sign)
        return 0;
    if (Initial >= U'A' && Initial <= U'Z')
        return static_cast<int>(Initial - U'A') + 1;
    return 27;
}

} // namespace

TLetterJump::TLetterJump(TNames Names) : FNames(std::move(Names)) {}

void TLetterJump::SetRows(int Count) {
    FCount = Count;
    FInitials.clear();
    FInitialsRead = false;
}

void TLetterJump::SetNames(TNames Names) {
    FNames = std::move(Names);
    SetRows(FCount);
}

void TLetterJump::SetArticles(TArticles Articles) {
    FArticles = std::move(Articles);
    SetRows(FCount);
}

void TLetterJump::ReadInitials() {
    if (FInitialsRead)
        return;
    FInitials.resize(static_cast<std::size_t>(FCount));
    FFirstOfRank.fill(-1);
    for (int Row = FCount - 1; Row >= 0; --Row) {
        const char32_t Initial = FFolder.Initial(JumpName(FNames(Row)));
        FInitials[static_cast<std::size_t>(Row)] = Initial;
        FFirstOfRank[static_cast<std::size_t>(Rank(Initial))] = Row;
    }
    FInitialsRead = true;
}

char32_t TLetterJump::InitialOf(int Row) {
    ReadInitials();
    return FInitials.at(static_cast<std::size_t>(Row));
}

int TLetterJump::FirstUnder(char32_t Letter) {
    if (FCount == 0)
        return -1;
    ReadInitials();
    // Every rank but the last holds one initial only, so the first row of its rank is the
    // first row under it.
    const std::size_t Wanted = static_cast<std::size_t>(Rank(Letter));
    if (Wanted + 1 < FFirstOfRank.size() && FFirstOfRank[Wanted] >= 0)
        return FFirstOfRank[Wanted];
    int After = -1;
    for (std::size_t Later = Wanted + 1; Later < FFirstOfRank.size(); ++Later)
        if (FFirstOfRank[Later] >= 0 && (After < 0 || FFirstOfRank[Later] < After))
            After = FFirstOfRank[Later];
    if (After >= 0)
        return After;
    // Under the last rank, only the letter itself: found by the row.
    if (Wanted + 1 == FFirstOfRank.size())
        for (int Row = 0; Row < FCount; ++Row)
            if (FInitials[static_cast<std::size_t>(Row)] == Letter)
                return Row;
    return FCount - 1;
}

TJump TLetterJump::Digit(int Number, std::int64_t Time) {
    const bool Again = FLast == TLast::Digit && FLastDigit == Number && Time >= FLastTime &&
                       Time - FLastTime <= RepeatMs;
    FLast = TLast::Digit;
    FLastTime = Time;
    FLastDigit = Number;
    if (Number < 0 || Number > 9)
        return {};
    if (Number == 0) {
        FLetterIndex = 0;
        if (FCount == 0)
            return {};
        return {0, OfCodePoint(InitialOf(0))};
    }
    const std::u32string_view Letters = KeyLetters[static_cast<std::size_t>(Number)];
    FLetterIndex = Again ? (FLetterIndex + 1) % static_cast<int>(Letters.size()) : 0;
    const char32_t Letter = Letters[static_cast<std::size_t>(FLetterIndex)];
    return {FirstUnder(Letter), OfCodePoint(Letter)};
}

std::optional<TJump> TLetterJump::Type(const QString& Text, std::int64_t Time) {
    const bool Again = FLast == TLast::Text && Time >= FLastTime && Time - FLastTime <= RepeatMs;
    QString Prefix = (Again ? FPrefix : QString()) + Text;
    // A blank cannot start a prefix: the key keeps its own meaning in the list.
    while (!Prefix.isEmpty() && Prefix.front().isSpace())
        Prefix.remove(0, 1);
    if (Prefix.isEmpty()) {
        Interrupt();
        return std::nullopt;
    }
    FLast = TLast::Text;
    FLastTime = Time;
    FPrefix = Prefix;
    const std::u32string Wanted = FFolder.Fold(Prefix);
    if (Wanted.empty())
        return TJump{-1, Prefix};
    ReadInitials();
    // Only a row under the prefix's own initial can start with it.
    const char32_t First = FFolder.Initial(Prefix);
    for (int Row = 0; Row < FCount; ++Row) {
        if (FInitials[static_cast<std::size_t>(Row)] != First)
            continue;
        if (FFolder.Fold(JumpName(FNames(Row)), Wanted.size()) == Wanted)
            return TJump{Row, Prefix};
    }
    return TJump{-1, Prefix};
}

TJump TLetterJump::Step(int Current, bool Forward) {
    Interrupt();
    if (FCount == 0)
        return {};
    if (Current < 0 || Current >= FCount)
        return Forward ? TJump{0, OfCodePoint(InitialOf(0))} : TJump{};
    ReadInitials();
    const auto At = [this](int Row) { return FInitials[static_cast<std::size_t>(Row)]; };
    int Row = Current;
    if (Forward) {
        while (Row < FCount && At(Row) == At(Current))
            ++Row;
        if (Row == FCount)
            return {};
    } else {
        // The nearest start of a run above: from inside a run its own first row, from there the
        // run before it.
        if (Row == 0)
            return {};
        --Row;
        while (Row > 0 && At(Row - 1) == At(Row))
            --Row;
    }
    return {Row, OfCodePoint(At(Row))};
}

void TLetterJump::Interrupt() {
    FLast = TLast::None;
    FPrefix.clear();
}
