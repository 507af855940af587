#pragma once

#include <QCollator>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The jumps of a long list from the sofa: the number keys' letters, a typed prefix, the first
// row of the next or the previous initial. Rules only, with no widget and no key event, so that
// every list and grid of the program jumps alike, and the order of the lists skips the same
// articles.

/// The collation names are ordered and folded by: a file manager's (case-insensitive, runs of
/// digits by value), in a fixed locale whatever the user's, since the "C" locale a service gets
/// would ignore both.
QCollator NameCollator();

/// Words a name may begin with that its place in a list and the jumps pass over: with "The" and
/// "A", "The Beatles" is filed as "Beatles", "The The" as "The", "A-ha" as "A-ha".
class TArticles {
public:
    TArticles() = default;
    /// The words of a setting, separated by ";"; blanks around a word do not count, and neither
    /// do empty items.
    static TArticles Parse(const QString& Setting);
    bool Empty() const { return FWords.empty(); }
    const std::vector<QString>& Words() const { return FWords; }
    /// Name without the first word it begins with (in any letter case) that a blank follows, and
    /// without the blanks after it; Name itself where none does, or where nothing would be left.
    QStringView Skip(QStringView Name) const;

private:
    std::vector<QString> FWords;
};

/// Letters folded by the collation's own rules rather than a table: é and É are E, ø is O, ß is
/// S, æ is A. A letter the Latin alphabet does not hold (Cyrillic, Greek, þ) stands for itself,
/// as a capital without its accents.
class TNameFolder {
public:
    /// What a name that begins with anything but a letter (a digit, a sign) is filed under.
    static constexpr char32_t Sign = U'#';

    TNameFolder();
    /// The letter a name is filed under: its first character folded; Sign for a digit, a sign or
    /// an empty name.
    char32_t Initial(QStringView Name);
    /// Up to Max characters of Text folded one by one, the marks of decomposed letters left out:
    /// a typed prefix and a name compare equal where they differ only in case and accents.
    std::u32string Fold(QStringView Text, std::size_t Max = std::u32string::npos);

private:
    /// A letter folded; 0 for a character that is no letter.
    char32_t FoldLetter(char32_t C);

    QCollator FCollator;
    std::unordered_map<char32_t, char32_t> FKnown;
};

/// What a jump key did: the row to highlight (-1: it stays where it is) and what the badge over
/// the list says (empty: no badge).
struct TJump {
    int Row = -1;
    QString Badge;
};

/// The jumps of one list, over its rows in the order it shows them. Times are milliseconds on
/// one clock.
class TLetterJump {
public:
    /// A key that follows the last within this long continues it: the same number key steps to
    /// its next letter, a typed letter lengthens the prefix.
    static constexpr std::int64_t RepeatMs = 1000;
    using TNames = std::function<QString(int Row)>;

    explicit TLetterJump(TNames Names = {});
    /// The list now has Count rows, read through the names given; their initials are worked out
    /// at the next jump.
    void SetRows(int Count);
    void SetNames(TNames Names);
    int Count() const { return FCount; }
    /// The words the jumps skip at the start of a name, as the list's order does.
    void SetArticles(TArticles Articles);
    const TArticles& Articles() const { return FArticles; }

    /// A number key, 0 to 9: 2 to 9 their letters (ABC ... WXYZ; the same key again within
    /// RepeatMs the next of them, after the last the first), 1 the rows under a digit or a sign,
    /// 0 the first row.
    TJump Digit(int Number, std::int64_t Time);
    /// Text typed: within RepeatMs of the last it lengthens the prefix, else starts one. The first
    /// row from the top whose name starts with the prefix, case and accents folded; none: the
    /// highlight stays. Nothing for blanks that would start a prefix: the key is no jump then.
    std::optional<TJump> Type(const QString& Text, std::int64_t Time);
    /// From row Current to the first row of the next (Forward) or the previous initial, a run
    /// being the rows under one initial as the list shows them: forward the start of the next
    /// run, back the nearest start above (from inside a run, its own first row).
    TJump Step(int Current, bool Forward);
    /// Another key came between: the next number key or letter starts afresh.
    void Interrupt();

    /// The letter a row is filed under.
    char32_t InitialOf(int Row);
    /// The first row under Letter (a capital A to Z, or Sign); where there is none, the first
    /// row under a later one; where there is none either, the last row. -1 in an empty list.
    int FirstUnder(char32_t Letter);

private:
    enum class TLast { None, Digit, Text };

    /// Reads every row's initial, once after each SetRows.
    void ReadInitials();
    /// Where a row's name begins for the jumps: after its article.
    QStringView JumpName(const QString& Name) const { return FArticles.Skip(Name); }

    TNames FNames;
    int FCount = 0;
    TArticles FArticles;
    TNameFolder FFolder;
    std::vector<char32_t> FInitials;
    /// The first row of each place in the order: the signs, A to Z, the other alphabets.
    std::array<int, 28> FFirstOfRank{};
    bool FInitialsRead = false;

    TLast FLast = TLast::None;
    std::int64_t FLastTime = 0;
    int FLastDigit = -1;
    int FLetterIndex = 0;
    QString FPrefix;
};
