/*
 * Turns a resume state into lines of "key: value" text and back, and does the same for a positions
 * text that carries newer positions for a state written earlier. The writer escapes names and
 * clamps numbers so that the strict reader takes them back; the reader throws EResumeStateError at
 * the first thing it cannot accept. A positions text is a stamp and a checksum in front of a whole
 * state text. It is used only when its stamp is that of the written state, its checksum fits and
 * nothing but positions differs, so the state must be read before its positions are.
 */
#include "uResumeState.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view FormatLine = "tunla-state 1";
constexpr std::string_view EndLine = "end";
// Beside the fields: a line of its own for each video, as many as there are.
constexpr std::string_view VideoKey = "video";
// Optional: files of earlier builds have none.
constexpr std::string_view StampKey = "stamp";
constexpr std::string_view PositionsLine = "tunla-positions 1";
constexpr std::string_view CheckKey = "check";
// Indexed by the value of TRepeat in both directions, so the order here must stay that of the
// enum.
constexpr std::array<std::string_view, 3> RepeatNames = {"none", "album", "one"};

// The values index KeyNames and the reader's Seen array: a new key goes before KeyCount, with its
// name at the same place in KeyNames. The reader then demands it, so a text without it is refused.
enum TKey { Root, Album, Song, Position, Duration, Paused, Shuffle, Repeat, KeyCount };
constexpr std::array<std::string_view, KeyCount> KeyNames = {
    "root", "album", "song", "position", "duration", "paused", "shuffle", "repeat"};

// Keeps a value on one line whatever it holds: a line break inside a file name becomes the four
// characters \x0a, and a backslash is doubled so that Unescaped can tell it from an escape. Bytes
// from 0x80 up pass unchanged, which leaves UTF-8 names readable.
std::string Escaped(std::string_view Value) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Result;
    Result.reserve(Value.size());
    for (const char C : Value) {
        const auto Byte = static_cast<unsigned char>(C);
        if (C == '\\') {
            Result += "\\\\";
        } else if (Byte < 0x20 || Byte == 0x7f) {
            Result += "\\x";
            Result += Hex[Byte >> 4];
            Result += Hex[Byte & 0xf];
        } else {
            Result += C;
        }
    }
    return Result;
}

std::string Number(double Value) {
    // A value the reader would refuse would cost the whole state.
    if (!std::isfinite(Value) || Value < 0 ||
        Value >= static_cast<double>(std::numeric_limits<int>::max()) + 1)
        Value = 0;
    // Shortest form that reads back as the same double; fixed, so never an exponent.
    std::array<char, 400> Buffer;
    // Below the bound above, the longest fixed forms are those of tiny fractions, with over 300
    // zeros after the point; they stay under 330 characters and fit the buffer.
    const auto Result = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                      std::chars_format::fixed);
    if (Result.ec != std::errc())
        return "0";
    return std::string(Buffer.data(), Result.ptr);
}

// Fills the digits from the last to the first and keeps leading zeros, so the length is always the
// 16 that ParseHex64 demands: 255 gives 00000000000000ff.
std::string Hex64(std::uint64_t Value) {
    std::array<char, 16> Digits;
    for (int I = 15; I >= 0; --I, Value >>= 4)
        Digits[static_cast<std::size_t>(I)] = "0123456789abcdef"[Value & 0xf];
    return std::string(Digits.data(), Digits.size());
}

std::optional<std::uint64_t> ParseHex64(std::string_view Text) {
    std::uint64_t Value = 0;
    if (Text.size() != 16 || Text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    // Sixteen lowercase hex digits cannot overflow 64 bits or stop the parse early, so the result
    // needs no check.
    std::from_chars(Text.data(), Text.data() + Text.size(), Value, 16);
    return Value;
}

// FNV-1a: no defence against a forger, only against a write cut short or mixed with an older one.
std::uint64_t Checksum(std::string_view Bytes) {
    std::uint64_t Hash = 0xcbf29ce484222325;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be sign-extended
    // and change the upper bits of the hash, giving another sum than on a platform with unsigned
    // char.
    for (const char C : Bytes)
        Hash = (Hash ^ static_cast<unsigned char>(C)) * 0x100000001b3;
    return Hash;
}

// Being noreturn, it lets the parsers below end in a call to it without returning a value.
[[noreturn]] void Fail(int Line, const std::string& Why) {
    throw EResumeStateError("line " + std::to_string(Line) + ": " + Why);
}

// Undoes Escaped in one pass. A raw control byte is refused, since Escaped would not have let one
// through.
std::string Unescaped(std::string_view Value, int Line) {
    std::string Result;
    Result.reserve(Value.size());
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Value[I]);
        if (Byte < 0x20 || Byte == 0x7f)
            Fail(Line, "a control byte that should have been escaped");
        if (Value[I] != '\\') {
            Result += Value[I];
            continue;
        }
        if (I + 1 < Value.size() && Value[I + 1] == '\\') {
            Result += '\\';
            I += 1;
            continue;
        }
        // "\\xHH": exactly two hex digits.
        unsigned char Escape = 0;
        // Both digits must be consumed: for \x4g the parse stops after the 4, one short of Digits
        // + 2, and the line is refused. The loop's own step then passes the last of the four
        // characters.
        const char* Digits = Value.data() + I + 2;
        if (I + 3 >= Value.size() || Value[I + 1] != 'x' ||
            std::from_chars(Digits, Digits + 2, Escape, 16).ptr != Digits + 2)
            Fail(Line, "a bad escape");
        Result += static_cast<char>(Escape);
        I += 3;
    }
    return Result;
}

// The whole value must be a number: "12s" fails because the parse stops before the end. from_chars
// also reads "inf" and "nan", which is why finiteness is tested apart. The upper bound is
// exclusive at 2147483648, so 2147483647.5 still passes and truncates to the largest int.
double ParseNumber(std::string_view Value, int Line) {
    double Result = 0;
    const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Result);
    if (Error != std::errc() || End != Value.data() + Value.size() || Value.empty())
        Fail(Line, "not a number: " + Escaped(Value));
    if (!std::isfinite(Result) || Result < 0)
        Fail(Line, "not a finite number of seconds of at least 0: " + Escaped(Value));
    // Whole seconds are counted in an int everywhere else.
    if (Result >= static_cast<double>(std::numeric_limits<int>::max()) + 1)
        Fail(Line, "more seconds than a song can last: " + Escaped(Value));
    return Result;
}

bool ParseFlag(std::string_view Value, int Line) {
    if (Value == "0")
        return false;
    if (Value == "1")
        return true;
    Fail(Line, "not 0 or 1: " + Escaped(Value));
}

TRepeat ParseRepeat(std::string_view Value, int Line) {
    for (std::size_t I = 0; I < RepeatNames.size(); ++I)
        if (Value == RepeatNames[I])
            return static_cast<TRepeat>(I);
    Fail(Line, "not a repeat mode: " + Escaped(Value));
}

} // namespace

// A Stamp of 0 means none, and its line is left out. The reader needs the format line first and
// the end line last, but takes the keys between them in any order.
std::string FormatResumeState(const TResumeState& State, std::uint64_t Stamp) {
    // An empty value is written as "key:" with no space after it; the reader takes that form as
    // the empty string.
    const auto Line = [](std::string_view Key, const std::string& Value) {
        return std::string(Key) + (Value.empty() ? ":\n" : ": " + Value + "\n");
    };
    std::string Text = std::string(FormatLine) + "\n";
    if (Stamp != 0)
        Text += Line(StampKey, Hex64(Stamp));
    Text += Line(KeyNames[Root], Escaped(State.MusicRoot));
    Text += Line(KeyNames[Album], Escaped(State.AlbumPath));
    Text += Line(KeyNames[Song], Escaped(State.SongFile));
    Text += Line(KeyNames[Position], Number(State.Position));
    Text += Line(KeyNames[Duration], Number(State.Duration));
    Text += Line(KeyNames[Paused], State.Paused ? "1" : "0");
    Text += Line(KeyNames[Shuffle], State.Shuffle ? "1" : "0");
    Text += Line(KeyNames[Repeat], std::string(RepeatNames[static_cast<int>(State.Repeat)]));
    // The seconds come first because they hold no space: in "12.5 my clip.mp4" the first space
    // ends the number, and the later ones belong to the name.
    for (const TVideoPosition& Video : State.Videos)
        Text += Line(VideoKey, Number(Video.Position) + " " + Escaped(Video.FileName));
    Text += std::string(EndLine) + "\n";
    return Text;
}

// Reads line by line, then checks that the end line and every key of KeyNames were there. Stamp
// may be null; otherwise it is set only once all checks have passed, to 0 when the text has no
// stamp line, and is left alone on a throw.
TResumeState ParseResumeState(std::string_view Text, std::uint64_t* Stamp) {
    TResumeState State;
    std::array<bool, KeyCount> Seen{};
    std::optional<std::uint64_t> Stamped;
    int LineNumber = 0;
    bool Ended = false;
    while (!Text.empty()) {
        ++LineNumber;
        // A line without its line break is one that was cut off.
        const std::size_t Break = Text.find('\n');
        if (Break == std::string_view::npos)
            Fail(LineNumber, "cut off");
        const std::string_view Line = Text.substr(0, Break);
        Text.remove_prefix(Break + 1);

        if (Ended)
            Fail(LineNumber, "text after the end");
        if (LineNumber == 1) {
            if (Line != FormatLine)
                Fail(LineNumber, "not a Tunla state file of version 1");
            continue;
        }
        if (Line == EndLine) {
            Ended = true;
            continue;
        }
        // The first colon ends the key, so a value may hold colons itself.
        const std::size_t Colon = Line.find(':');
        const std::string_view Key = Line.substr(0, Colon);
        if (Colon == std::string_view::npos || Key.empty() ||
            Key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") !=
                std::string_view::npos)
            Fail(LineNumber, "not a \"key: value\" line");
        std::string_view Raw = Line.substr(Colon + 1);
        if (!Raw.empty()) {
            if (Raw.front() != ' ')
                Fail(LineNumber, "no space after the colon");
            Raw.remove_prefix(1);
        }
        // Unknown keys are skipped, but their values are still checked: the file is one format.
        const std::string Value = Unescaped(Raw, LineNumber);

        // Video lines may repeat, so they are handled before the Seen check; their order in the
        // text becomes the order of State.Videos.
        if (Key == VideoKey) {
            const std::size_t Space = Value.find(' ');
            if (Space == std::string::npos || Space + 1 == Value.size())
                Fail(LineNumber, "a video without its seconds and its file");
            State.Videos.push_back(
                {Value.substr(Space + 1),
                 ParseNumber(std::string_view(Value).substr(0, Space), LineNumber)});
            continue;
        }
        if (Key == StampKey) {
            if (Stamped)
                Fail(LineNumber, "stamp given twice");
            Stamped = ParseHex64(Value);
            if (!Stamped)
                Fail(LineNumber, "not a stamp of 16 hex digits: " + Escaped(Value));
            continue;
        }
        int Index = 0;
        while (Index < KeyCount && KeyNames[Index] != Key)
            ++Index;
        // An unknown key may also occur more than once, as Seen has no place for it.
        if (Index == KeyCount)
            continue;
        if (Seen[Index])
            Fail(LineNumber, std::string(Key) + " given twice");
        Seen[Index] = true;
        switch (Index) {
        case Root:
            State.MusicRoot = Value;
            break;
        case Album:
            State.AlbumPath = Value;
            break;
        case Song:
            State.SongFile = Value;
            break;
        case Position:
            State.Position = ParseNumber(Value, LineNumber);
            break;
        case Duration:
            State.Duration = ParseNumber(Value, LineNumber);
            break;
        case Paused:
            State.Paused = ParseFlag(Value, LineNumber);
            break;
        case Shuffle:
            State.Shuffle = ParseFlag(Value, LineNumber);
            break;
        case Repeat:
            State.Repeat = ParseRepeat(Value, LineNumber);
            break;
        }
    }
    if (LineNumber == 0)
        throw EResumeStateError("empty");
    // Every line may be whole and the text still cut between two of them; the end line is what
    // shows that. The number reported is that of the line that should have followed.
    if (!Ended)
        Fail(LineNumber + 1, "the end line is missing");
    for (int Index = 0; Index < KeyCount; ++Index)
        if (!Seen[Index])
            throw EResumeStateError(std::string(KeyNames[Index]) + " is missing");
    if (Stamp)
        *Stamp = Stamped.value_or(0);
    // The root, the modes and the videos' places are kept.
    if (State.AlbumPath.empty()) {
        // Nothing to resume: only the modes mean anything.
        State.SongFile.clear();
        State.Position = State.Duration = 0;
        State.Paused = false;
    }
    return State;
}

// The checksum covers the state text alone, which must come last: MovedOnResumeState sums whatever
// is left after the three lines in front.
std::string FormatResumePositions(const TResumeState& State, std::uint64_t Stamp) {
    const std::string Text = FormatResumeState(State);
    return std::string(PositionsLine) + "\n" + std::string(StampKey) + ": " + Hex64(Stamp) + "\n" +
           std::string(CheckKey) + ": " + Hex64(Checksum(Text)) + "\n" + Text;
}

std::optional<TResumeState> MovedOnResumeState(std::string_view Text, const TResumeState& Written,
                                               std::uint64_t Stamp) {
    // Takes one line off the front of Text if it begins with Start and returns the rest of it;
    // otherwise leaves Text as it was. The three calls must run in the order the lines were
    // written, and before Checksum(Text), so that only the state text remains to be summed.
    const auto Take = [&Text](std::string_view Start) -> std::optional<std::string_view> {
        const std::size_t Break = Text.find('\n');
        if (Break == std::string_view::npos || Text.substr(0, Start.size()) != Start)
            return std::nullopt;
        const std::string_view Rest = Text.substr(Start.size(), Break - Start.size());
        Text.remove_prefix(Break + 1);
        return Rest;
    };
    const auto Format = Take(PositionsLine);
    const auto Goes = Take(std::string(StampKey) + ": ");
    const auto Check = Take(std::string(CheckKey) + ": ");
    // A Stamp of 0 is a state written without one, which no positions can be matched to. Digits
    // that do not parse give an empty optional, which differs from any number and so is refused as
    // well.
    if (Stamp == 0 || !Format || !Format->empty() || !Goes || ParseHex64(*Goes) != Stamp ||
        !Check || ParseHex64(*Check) != Checksum(Text))
        return std::nullopt;
    TResumeState Moved;
    try {
        Moved = ParseResumeState(Text);
    } catch (const EResumeStateError&) {
        return std::nullopt;
    }
    // Anything else that differs was written to the state file itself: this is not its sequel.
    if (!MovedOnly(Written, Moved))
        return std::nullopt;
    return Moved;
}

// Puts the old positions into a copy of the new state and compares the whole: a song gone from 10
// to 15 seconds passes, but one that was also paused does not. The same videos must be there in
// the same order.
bool MovedOnly(const TResumeState& From, const TResumeState& To) {
    // Must come first, as the loop below indexes From.Videos by the size of the other list.
    if (From.Videos.size() != To.Videos.size())
        return false;
    TResumeState Unmoved = To;
    Unmoved.Position = From.Position;
    for (std::size_t I = 0; I < Unmoved.Videos.size(); ++I)
        Unmoved.Videos[I].Position = From.Videos[I].Position;
    return Unmoved == From;
}
