#pragma once

#include <cstdint>

class QKeyEvent;
class QString;

// Key codes as the screens know them, whatever the keyboard or remote that sent them.
using Word = std::uint16_t;

constexpr Word VK_RETURN = 13;
constexpr Word VK_ESCAPE = 27;
constexpr Word VK_PRIOR = 33;
constexpr Word VK_NEXT = 34;
constexpr Word VK_END = 35;
constexpr Word VK_HOME = 36;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;

/// The remote's play keys: they act on the player from every screen and are never Enter or
/// Escape.
enum class TMediaKey {
    None,
    PlayPause,
    Stop,
    Next,
    Previous,
    Forward,
    Rewind,
    VolumeUp,
    VolumeDown,
    Mute,
    Shuffle,
    Repeat,
    Sleep,
};

/// The modifier keys held.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

/// The key code of a key press: Return and keypad Enter and a remote's OK/Select are 13,
/// Escape and a remote's Back are 27, arrows 37-40; 0 for keys the program has no code for.
Word KeyCodeOf(const QKeyEvent& Event);
TShiftState ShiftStateOf(const QKeyEvent& Event);
/// The play key a key press is, or None.
TMediaKey MediaKeyOf(const QKeyEvent& Event);
/// The digit of a number key (the keyboard's, the keypad's, a remote's), 0 to 9; -1 for any
/// other key, and for one held with Ctrl or Alt.
int DigitOf(const QKeyEvent& Event);
/// The text a key types for a search (a letter, a blank, a sign); empty for a number key, a key
/// that types nothing or a control character, and one held with Ctrl or Alt.
QString SearchTextOf(const QKeyEvent& Event);
/// When a key was pressed, in milliseconds: the time the windowing system gave it, else now on
/// the monotonic clock (which X and libinput count on too). Only the time between two presses
/// counts: a key kept while its screen waited keeps its own.
std::int64_t KeyTimeOf(const QKeyEvent& Event);

/// Tells the presses of a key held down from fresh ones. Qt's own flag misses repeats under X:
/// the server repeats a key as a release and a press at one and the same time, and Qt marks the
/// pair only when it finds both waiting at once, which a busy program often does not.
class TKeyRepeat {
public:
    /// Notes a key press or release; for a press, whether it repeats a key held down.
    bool Repeated(const QKeyEvent& Event);

private:
    int FReleasedKey = 0;
    std::uint64_t FReleaseTime = 0;
};
