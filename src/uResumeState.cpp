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
constexpr std::array<std::string_view, 3> RepeatNames = {"none", "album", "one"};

enum TKey { Root, Album, Song, Position, Duration, Paused, Shuffle, Repeat, KeyCount };
constexpr std::array<std::string_view, KeyCount> KeyNames = {
    "root", "album", "song", "position", "duration", "paused", "shuffle", "repeat"};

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
    const auto Result = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                      std::chars_format::fixed);
    if (Result.ec != std::errc())
        return "0";
    return std::string(Buffer.data(), Result.ptr);
}

[[noreturn]] void Fail(int Line, const std::string& Why) {
    throw EResumeStateError("line " + std::to_string(Line) + ": " + Why);
}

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
        const char* Digits = Value.data() + I + 2;
        if (I + 3 >= Value.size() || Value[I + 1] != 'x' ||
            std::from_chars(Digits, Digits + 2, Escape, 16).ptr != Digits + 2)
            Fail(Line, "a bad escape");
        Result += static_cast<char>(Escape);
        I += 3;
    }
    return Result;
}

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

std::string FormatResumeState(const TResumeState& State) {
    const auto Line = [](std::string_view Key, const std::string& Value) {
        return std::string(Key) + (Value.empty() ? ":\n" : ": " + Value + "\n");
    };
    std::string Text = std::string(FormatLine) + "\n";
    Text += Line(KeyNames[Root], Escaped(State.MusicRoot));
    Text += Line(KeyNames[Album], Escaped(State.AlbumPath));
    Text += Line(KeyNames[Song], Escaped(State.SongFile));
    Text += Line(KeyNames[Position], Number(State.Position));
    Text += Line(KeyNames[Duration], Number(State.Duration));
    Text += Line(KeyNames[Paused], State.Paused ? "1" : "0");
    Text += Line(KeyNames[Shuffle], State.Shuffle ? "1" : "0");
    Text += Line(KeyNames[Repeat], std::string(RepeatNames[static_cast<int>(State.Repeat)]));
    for (const TVideoPosition& Video : State.Videos)
        Text += Line(VideoKey, Number(Video.Position) + " " + Escaped(Video.FileName));
    Text += std::string(EndLine) + "\n";
    return Text;
}

TResumeState ParseResumeState(std::string_view Text) {
    TResumeState State;
    std::array<bool, KeyCount> Seen{};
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

        if (Key == VideoKey) {
            const std::size_t Space = Value.find(' ');
            if (Space == std::string::npos || Space + 1 == Value.size())
                Fail(LineNumber, "a video without its seconds and its file");
            State.Videos.push_back(
                {Value.substr(Space + 1),
                 ParseNumber(std::string_view(Value).substr(0, Space), LineNumber)});
            continue;
        }
        int Index = 0;
        while (Index < KeyCount && KeyNames[Index] != Key)
            ++Index;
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
    if (!Ended)
        Fail(LineNumber + 1, "the end line is missing");
    for (int Index = 0; Index < KeyCount; ++Index)
        if (!Seen[Index])
            throw EResumeStateError(std::string(KeyNames[Index]) + " is missing");
    if (State.AlbumPath.empty()) {
        // Nothing to resume: only the modes mean anything.
        State.SongFile.clear();
        State.Position = State.Duration = 0;
        State.Paused = false;
    }
    return State;
}
