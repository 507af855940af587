#pragma once

#include <cstdint>

class QKeyEvent;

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

/// The modifier keys held.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

/// The key code of a key press: Return and keypad Enter and a remote's OK/Select are 13,
/// Escape and a remote's Back are 27, arrows 37-40; 0 for keys the program has no code for.
Word KeyCodeOf(const QKeyEvent& Event);
TShiftState ShiftStateOf(const QKeyEvent& Event);
