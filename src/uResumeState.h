#pragma once

#include "uPlayOrder.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Where a video was left, to go on from there the next time it is played.
struct TVideoPosition {
    std::string FileName;
    double Position = 0; // seconds into the video

    bool operator==(const TVideoPosition&) const = default;
};

/// What was playing, as kept across a restart, and the play modes.
struct TResumeState {
    std::string MusicRoot; // the music root the paths belong to, as the settings gave it
    std::string AlbumPath; // the album's folder as the library names it; empty: nothing to resume
    std::string SongFile;  // the song's file as the library names it
    double Position = 0;   // seconds into the song
    double Duration = 0;   // the song's length in seconds; 0 while unknown
    bool Paused = false;
    bool Shuffle = false;
    TRepeat Repeat = TRepeat::None;
    /// The videos left before their end, the one left last at the end; whatever the music.
    std::vector<TVideoPosition> Videos;

    bool operator==(const TResumeState&) const = default;
};

/// A state file that cannot be read back: what is wrong with it.
class EResumeStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The state file's text: a first line naming the format and its version, then one
/// "key: value" line per field, and one "video: seconds path" line per video. Paths are bytes as
/// the file system has them; a backslash, a line break or any other control byte in a value is
/// escaped, so every path round-trips.
/// A Stamp other than 0 names this writing of the file ("stamp: " and 16 hex digits), so that a
/// positions file can tell which writing it goes on from; files without one read as stamp 0.
std::string FormatResumeState(const TResumeState& State, std::uint64_t Stamp = 0);
/// Reads what FormatResumeState wrote, and its stamp into Stamp where given. Throws
/// EResumeStateError, saying what is wrong, for text that is not such a file: another format, a
/// line cut off or missing (a truncated write), a field given twice (but "video") or not
/// understood, a number that is not one, negative, not finite or of 2^31 seconds or more, a bad
/// escape. Unknown keys of a later version are skipped.
TResumeState ParseResumeState(std::string_view Text, std::uint64_t* Stamp = nullptr);

/// Whether To differs from From in the song's and the videos' positions alone.
bool MovedOnly(const TResumeState& From, const TResumeState& To);

/// The positions file, written beside the state file without waiting for the disk: State, which
/// differs from the state file's writing Stamp in its positions alone, with a check of its bytes,
/// so that a file left part-written (or half old, half new) by a power cut is told apart.
std::string FormatResumePositions(const TResumeState& State, std::uint64_t Stamp);
/// Written, as read from the state file with its Stamp, moved on to the positions of the
/// positions file Text: when that file is whole, goes on from that very writing (not 0) and
/// differs from it in the song's and the videos' positions alone. Otherwise nothing.
std::optional<TResumeState> MovedOnResumeState(std::string_view Text, const TResumeState& Written,
                                               std::uint64_t Stamp);
