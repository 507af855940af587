/*
 * Exercises the text form in which a music player's resume state is kept: what is written must
 * read back equal, and damaged text must be refused. Each test starts from the state built by
 * Playing() or from literal text, changes it, and passes it through FormatResumeState and
 * ParseResumeState, which throws EResumeStateError on bad input. A second, smaller text from
 * FormatResumePositions carries later positions. MovedOnResumeState lays it over a state already
 * read and answers nullopt instead of throwing when it does not belong. The stamp shared by both
 * texts ties them together. The tests share no state and can run in any order.
 */
#include "uResumeState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The cases below spell out this state's lines literally, such as "position: 83.25" and "duration:
// 215.5", so a value changed here must be changed there too. The fields left at their defaults
// matter as well: they are written as "paused: 0", "shuffle: 0" and "repeat: none", which the
// damaged-file cases look for.
TResumeState Playing() {
    TResumeState State;
    State.MusicRoot = "/media/music";
    State.AlbumPath = "/media/music/Artist/Album";
    State.SongFile = "/media/music/Artist/Album/01 Song.mp3";
    State.Position = 83.25;
    State.Duration = 215.5;
    return State;
}

// Text with one line of Playing()'s file replaced (or, with an empty With, removed).
std::string Replaced(const std::string& Line, const std::string& With) {
    std::string Text = FormatResumeState(Playing());
    // Searching with a line break on both sides matches a whole line only, never part of a longer
    // one. The first line has no break before it and so cannot be found this way, which is why the
    // header cases cut the text by hand.
    const std::size_t At = Text.find("\n" + Line + "\n");
    EXPECT_NE(At, std::string::npos) << Line;
    // Starting at At + 1 keeps the break that ends the previous line, and Size + 1 takes the
    // replaced line's own break with it. An empty With therefore leaves no blank line behind.
    Text.replace(At + 1, Line.size() + 1, With.empty() ? "" : With + "\n");
    return Text;
}

} // namespace

TEST(ResumeState, RoundTripsEveryField) {
    std::vector<TResumeState> States;
    // Every case changes a fresh copy, so no change leaks into the next one.
    const auto Add = [&](auto Change) {
        TResumeState State = Playing();
        Change(State);
        States.push_back(State);
    };
    Add([](TResumeState&) {});
    Add([](TResumeState& S) {
        // The last four characters are a literal backslash, x, 4 and 1. They look just like an
        // escape of the file format and must come back as they are, not as the letter A.
        S.AlbumPath = "/m/line\nbreak\r\tand\\back\\\\slash\\x41";
        S.SongFile = S.AlbumPath + "/\x01\x1f\x7f song.flac";
    });
    Add([](TResumeState& S) {
        // These bytes form no valid UTF-8. Paths are kept byte for byte, so reading must not
        // reject or repair them.
        S.MusicRoot = "/m/not utf-8 \xff\xfe\x80";
        S.AlbumPath = "/m/ leading and trailing spaces ";
        S.SongFile = "/m/a: colon: key: value\n";
    });
    Add([](TResumeState& S) {
        S.AlbumPath = "/m/caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5";
        // Neither 0.1 nor 1/3 is exact in binary, and the comparison wants the very same double
        // back. Printing 1/3 with six digits would fail here.
        S.Position = 0.1;
        S.Duration = 1.0 / 3;
        S.Paused = true;
        S.Repeat = TRepeat::Album;
    });
    Add([](TResumeState& S) {
        S.Position = 0;
        S.Duration = 0;
        S.Shuffle = true;
        S.Repeat = TRepeat::One;
    });
    Add([](TResumeState& S) {
        // Six significant digits would turn this into 123457, and six fixed decimals would turn
        // the duration into 0. The position also lies far beyond the duration, which the reader
        // accepts.
        S.Position = 123456.789;
        S.Duration = 1e-7;
        S.Shuffle = true;
        S.Paused = true;
    });
    Add([](TResumeState& S) {
        // Nothing to resume; the modes still count.
        S.AlbumPath.clear();
        S.SongFile.clear();
        // Without an album, the song and position are not restored, so they must be empty and zero
        // here for the state to compare equal.
        S.Position = S.Duration = 0;
        S.Shuffle = true;
        S.Repeat = TRepeat::One;
    });
    for (const TResumeState& State : States) {
        const std::string Text = FormatResumeState(State);
        SCOPED_TRACE(Text);
        // One field a line: nothing in a value breaks one.
        EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 10);
        EXPECT_EQ(ParseResumeState(Text), State);
    }
}

// Where videos were left, in order, whether or not a song is kept; a path with blanks or line
// breaks reads back whole, and the music's lines are what they are without videos.
TEST(ResumeState, RoundTripsTheVideosBesideTheMusic) {
    TResumeState State = Playing();
    // The seconds come first in a video line, so the first blank after them ends the number and
    // all later blanks belong to the path.
    State.Videos = {{"/v/Holiday 2023/beach day.mp4", 754.5}, {"/v/line\nbreak \\x.mkv", 0.25}};
    const std::string Text = FormatResumeState(State);
    EXPECT_NE(Text.find("\nvideo: 754.5 /v/Holiday 2023/beach day.mp4\n"), std::string::npos)
        << Text;
    EXPECT_EQ(ParseResumeState(Text), State);
    TResumeState Music = State;
    Music.Videos.clear();
    // Videos stand after all the music lines and before the closing "end\n", whose four characters
    // are dropped from the text without videos before comparing.
    EXPECT_EQ(Text.substr(0, Text.find("video:")),
              FormatResumeState(Music).substr(0, FormatResumeState(Music).size() - 4));
    // Only the videos are compared, since reading drops the song once the album is empty.
    State.AlbumPath.clear();
    EXPECT_EQ(ParseResumeState(FormatResumeState(State)).Videos, State.Videos);
}

// Files written by an earlier build must keep reading the same.
TEST(ResumeState, ReadsTheFileFormat) {
    // The literal covers forms the writer need not produce: an unknown key, which is skipped,
    // 83.250 with a spare zero, and 2e2 for 200. An escape takes exactly two hex digits, so \x0aB
    // reads as a line break followed by the letter B.
    const std::string Text = "tunla-state 1\n"
                             "root: /music\n"
                             "album: /music/A\\x0aB\\\\C\n"
                             "later-key: \\x7F skipped\n"
                             "song: /music/A\\x0aB\\\\C/01.mp3\n"
                             "position: 83.250\n"
                             "duration: 2e2\n"
                             "paused: 1\n"
                             "shuffle: 0\n"
                             "repeat: album\n"
                             "end\n";
    TResumeState Expected;
    Expected.MusicRoot = "/music";
    Expected.AlbumPath = "/music/A\nB\\C";
    Expected.SongFile = Expected.AlbumPath + "/01.mp3";
    Expected.Position = 83.25;
    Expected.Duration = 200;
    Expected.Paused = true;
    Expected.Repeat = TRepeat::Album;
    EXPECT_EQ(ParseResumeState(Text), Expected);

    const std::string Written = FormatResumeState(Expected);
    // Pins the exact text up to the end of the album line: the header, the order of the keys, and
    // escapes with lowercase hex digits.
    EXPECT_EQ(Written.substr(0, Written.find('\n', Written.find("album:"))),
              "tunla-state 1\nroot: /music\nalbum: /music/A\\x0aB\\\\C");
    EXPECT_EQ(Written.substr(Written.size() - 4), "end\n");
}

// The root and the modes outlive a missing album, while the song and its position are dropped even
// though they were set.
TEST(ResumeState, AnEmptyAlbumLeavesNothingToResume) {
    TResumeState State = Playing();
    State.AlbumPath.clear();
    State.Paused = true;
    State.Repeat = TRepeat::Album;
    const TResumeState Read = ParseResumeState(FormatResumeState(State));
    EXPECT_EQ(Read.MusicRoot, State.MusicRoot);
    EXPECT_EQ(Read.SongFile, "");
    EXPECT_EQ(Read.Position, 0);
    EXPECT_EQ(Read.Repeat, TRepeat::Album);
}

// A write cut off anywhere is told from a whole file.
TEST(ResumeState, RefusesEveryTruncation) {
    TResumeState State = Playing();
    // The backslash and the line break need escapes, so some of the cuts fall inside one. The
    // longest cut lacks only the final line break and must still be refused.
    State.AlbumPath = "/m/a\\b\nc\xff";
    const std::string Text = FormatResumeState(State);
    for (std::size_t Size = 0; Size < Text.size(); ++Size)
        EXPECT_THROW(ParseResumeState(Text.substr(0, Size)), EResumeStateError)
            << Text.substr(0, Size);
    EXPECT_EQ(ParseResumeState(Text), State);
}

TEST(ResumeState, RefusesDamagedFiles) {
    const std::string Valid = FormatResumeState(Playing());
    // Cases made with Replaced leave every other line valid, so the refusal comes from the changed
    // line alone. Repeating a key is refused even when both values agree. The binary case gives
    // its length of 13 because its leading zero byte would otherwise end the string at once.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"empty", ""},
        {"garbage", "hello world\nthis is not it\n"},
        {"binary", std::string("\0\x01\xff\xfe\n\x89PNG\r\n\x1a\n", 13)},
        {"another format", "state_file_version: 1\n" + Valid.substr(Valid.find('\n') + 1)},
        {"a later version", "tunla-state 2\n" + Valid.substr(Valid.find('\n') + 1)},
        {"a line break cut off the end", Valid.substr(0, Valid.size() - 1)},
        {"text after the end", Valid + "root: /other\n"},
        {"a second file after the end", Valid + Valid},
        {"a missing key", Replaced("paused: 0", "")},
        {"a duplicated key", Replaced("paused: 0", "paused: 0\npaused: 0")},
        {"a duplicated path",
         Replaced("song: /media/music/Artist/Album/01 Song.mp3", "song: /a\nsong: /b")},
        {"nan", Replaced("position: 83.25", "position: nan")},
        {"inf", Replaced("position: 83.25", "position: inf")},
        {"negative", Replaced("position: 83.25", "position: -1")},
        {"out of range", Replaced("duration: 215.5", "duration: 1e999")},
        // More whole seconds than an int holds, which is what the player and the strips count in.
        {"a position of 2^31 s", Replaced("position: 83.25", "position: 2147483648")},
        {"a duration of 2^31 s", Replaced("duration: 215.5", "duration: 2147483648.5")},
        {"a position of 2^63 s", Replaced("position: 83.25", "position: 9223372036854775808")},
        {"trailing letters", Replaced("position: 83.25", "position: 12abc")},
        {"a comma for a point", Replaced("position: 83.25", "position: 83,25")},
        {"a leading space", Replaced("position: 83.25", "position:  83.25")},
        {"no number", Replaced("duration: 215.5", "duration:")},
        {"a flag of 2", Replaced("paused: 0", "paused: 2")},
        {"a flag in words", Replaced("shuffle: 0", "shuffle: false")},
        {"an unknown repeat mode", Replaced("repeat: none", "repeat: all")},
        {"an unknown escape", Replaced("root: /media/music", "root: /media\\music")},
        {"a short escape", Replaced("root: /media/music", "root: /media\\x4")},
        {"a bad hex escape", Replaced("root: /media/music", "root: /media\\xzz")},
        {"a backslash at the end", Replaced("root: /media/music", "root: /media\\")},
        {"a raw control byte", Replaced("root: /media/music", "root: /media\r")},
        {"no space after the colon", Replaced("root: /media/music", "root:/media/music")},
        {"no colon", Replaced("root: /media/music", "root /media/music")},
        {"a video without its file", Replaced("repeat: none", "repeat: none\nvideo: 12")},
        {"a video without its seconds", Replaced("repeat: none", "repeat: none\nvideo: /v/a.mp4")},
        {"a video at minus seconds", Replaced("repeat: none", "repeat: none\nvideo: -3 /v/a.mp4")},
        {"a short stamp", Replaced("root: /media/music", "stamp: 12ab\nroot: /media/music")},
        {"a stamp in capitals",
         Replaced("root: /media/music", "stamp: 0123456789ABCDEF\nroot: /media/music")},
        {"two stamps",
         Replaced("root: /media/music", "stamp: 0123456789abcdef\nstamp: 0123456789abcdef\n"
                                        "root: /media/music")},
    };
    for (const auto& [Situation, Text] : Cases)
        EXPECT_THROW(ParseResumeState(Text), EResumeStateError) << Situation;
}

// Each writing of the state file may name itself; a file of an earlier build names none.
TEST(ResumeState, ReadsTheStampOfItsWriting) {
    // Starts at 1 so that the 0 expected below proves the reader sets it when the file has no
    // stamp.
    std::uint64_t Stamp = 1;
    EXPECT_EQ(ParseResumeState(FormatResumeState(Playing()), &Stamp), Playing());
    EXPECT_EQ(Stamp, 0u);
    // The leading zeros show that a stamp is padded to 16 digits. A shorter one is refused, as the
    // damaged-file cases check.
    const std::string Text = FormatResumeState(Playing(), 0x00c0ffee12345678);
    EXPECT_EQ(Text.substr(0, Text.find("root:")), "tunla-state 1\nstamp: 00c0ffee12345678\n");
    EXPECT_EQ(ParseResumeState(Text, &Stamp), Playing());
    EXPECT_EQ(Stamp, 0x00c0ffee12345678u);
}

// The positions file is taken only whole, as the sequel of the very writing of the state file it
// names, and only for where the song and the videos had got to.
TEST(ResumeState, TakesThePositionsFileOnlyAsTheSequelOfItsWriting) {
    constexpr std::uint64_t Stamp = 0x8badf00d8badf00d;
    TResumeState Written = Playing();
    Written.Videos = {{"/v/a.mp4", 10}, {"/v/b.mp4", 20}};
    TResumeState Moved = Written;
    Moved.Position = 88.5;
    // Only the second video moves on, from 20 to 31. The first stays at 10, so unchanged entries
    // must come through as well.
    Moved.Videos[1].Position = 31;
    const std::string Text = FormatResumePositions(Moved, Stamp);
    EXPECT_EQ(MovedOnResumeState(Text, Written, Stamp), Moved);

    // Left by a power cut: cut off anywhere, a byte off anywhere, the new file over a longer
    // older one, blocks never written.
    for (std::size_t Size = 0; Size < Text.size(); ++Size)
        EXPECT_EQ(MovedOnResumeState(Text.substr(0, Size), Written, Stamp), std::nullopt) << Size;
    for (std::size_t At = 0; At < Text.size(); ++At) {
        std::string Damaged = Text;
        // Flipping this bit turns a digit 5 into a 1, which still reads as a well-formed number.
        // Checking the syntax alone would let such damage through, yet every single position must
        // be refused.
        Damaged[At] = static_cast<char>(Damaged[At] ^ 0x04);
        EXPECT_EQ(MovedOnResumeState(Damaged, Written, Stamp), std::nullopt) << At;
    }
    EXPECT_EQ(MovedOnResumeState(Text + "video: 1 /v/c.mp4\nend\n", Written, Stamp), std::nullopt);
    EXPECT_EQ(MovedOnResumeState(std::string(Text.size(), '\0'), Written, Stamp), std::nullopt);

    // The result is an intact file with the right stamp, so a refusal can only come from comparing
    // its contents with the state it should continue.
    const auto Changed = [&](auto Change) {
        TResumeState State = Moved;
        Change(State);
        return FormatResumePositions(State, Stamp);
    };
    // The first case is whole but its stamp is one off. The last has the right stamp but is a
    // state file, which must not pass for a positions file.
    const std::vector<std::pair<std::string, std::string>> Refused = {
        {"another writing's", FormatResumePositions(Moved, Stamp + 1)},
        {"another song's", Changed([](TResumeState& S) { S.SongFile += "2"; })},
        {"paused", Changed([](TResumeState& S) { S.Paused = true; })},
        {"another length", Changed([](TResumeState& S) { S.Duration = 1; })},
        {"a mode", Changed([](TResumeState& S) { S.Shuffle = true; })},
        {"another video", Changed([](TResumeState& S) { S.Videos[0].FileName = "/v/c.mp4"; })},
        {"a video more", Changed([](TResumeState& S) {
             S.Videos.push_back({"/v/c.mp4", 1});
         })},
        {"the state file itself", FormatResumeState(Moved, Stamp)},
    };
    for (const auto& [Situation, Positions] : Refused)
        EXPECT_EQ(MovedOnResumeState(Positions, Written, Stamp), std::nullopt) << Situation;
    // A state file of an earlier build has no stamp: nothing goes on from it.
    EXPECT_EQ(MovedOnResumeState(FormatResumePositions(Moved, 0), Written, 0), std::nullopt);
}
