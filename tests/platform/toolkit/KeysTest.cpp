#include "platform/toolkit/Keys.h"

#include <QKeyEvent>
#include <cstdint>
#include <gtest/gtest.h>

// Keyboards and remotes deliver different keys for the same intent; the screens see one code.
TEST(Keys, KeyboardAndRemoteKeysMapOntoTheScreensCodes) {
    const struct {
        Qt::Key Key;
        Word Code;
    } Cases[] = {
        {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Select, VK_RETURN},
        {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Back, VK_ESCAPE},  {Qt::Key_Exit, VK_ESCAPE},
        {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},     {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Home, VK_HOME},     {Qt::Key_End, VK_END},      {Qt::Key_A, 0},
    };
    for (const auto& Case : Cases) {
        const QKeyEvent Event(QEvent::KeyPress, Case.Key, Qt::ShiftModifier);
        EXPECT_EQ(KeyCodeOf(Event), Case.Code) << Case.Key;
        EXPECT_EQ(ShiftStateOf(Event), ssShift);
    }
}

// The play keys, as keyboards, remotes and X name them; under X a remote's shuffle and repeat
// buttons arrive as F7 and F8, and the red one (sleep) as F9. None of them is a key the screens
// see.
TEST(Keys, PlayKeysWhateverSentThem) {
    const struct {
        Qt::Key Key;
        TMediaKey Media;
    } Cases[] = {
        {Qt::Key_MediaTogglePlayPause, TMediaKey::PlayPause},
        {Qt::Key_MediaPlay, TMediaKey::PlayPause},
        {Qt::Key_MediaPause, TMediaKey::PlayPause},
        {Qt::Key_Pause, TMediaKey::PlayPause},
        {Qt::Key_MediaStop, TMediaKey::Stop},
        {Qt::Key_Stop, TMediaKey::Stop},
        {Qt::Key_MediaNext, TMediaKey::Next},
        {Qt::Key_MediaPrevious, TMediaKey::Previous},
        {Qt::Key_AudioForward, TMediaKey::Forward},
        {Qt::Key_AudioRewind, TMediaKey::Rewind},
        {Qt::Key_VolumeUp, TMediaKey::VolumeUp},
        {Qt::Key_VolumeDown, TMediaKey::VolumeDown},
        {Qt::Key_VolumeMute, TMediaKey::Mute},
        {Qt::Key_AudioRandomPlay, TMediaKey::Shuffle},
        {Qt::Key_F7, TMediaKey::Shuffle},
        {Qt::Key_AudioRepeat, TMediaKey::Repeat},
        {Qt::Key_F8, TMediaKey::Repeat},
        {Qt::Key_Sleep, TMediaKey::Sleep},
        {Qt::Key_F9, TMediaKey::Sleep},
        {Qt::Key_F6, TMediaKey::None},
        {Qt::Key_F10, TMediaKey::None},
        {Qt::Key_Return, TMediaKey::None},
        {Qt::Key_Escape, TMediaKey::None},
    };
    for (const auto& Case : Cases) {
        const QKeyEvent Event(QEvent::KeyPress, Case.Key, Qt::NoModifier);
        EXPECT_EQ(MediaKeyOf(Event), Case.Media) << Case.Key;
        if (Case.Media != TMediaKey::None) {
            EXPECT_EQ(KeyCodeOf(Event), 0) << Case.Key;
        }
    }
}

// A held key under X comes as pairs of a release and a press at one time; Qt flags only some.
TEST(Keys, RepeatsOfAHeldKeyAreToldFromFreshPresses) {
    const struct {
        const char* Step;
        QEvent::Type Type;
        Qt::Key Key;
        std::uint64_t Time;
        bool QtSaysRepeat;
        bool Repeated;
    } Steps[] = {
        {"first press", QEvent::KeyPress, Qt::Key_Escape, 100, false, false},
        {"repeat Qt saw", QEvent::KeyRelease, Qt::Key_Escape, 760, true, true},
        {"", QEvent::KeyPress, Qt::Key_Escape, 760, true, true},
        {"repeat Qt missed", QEvent::KeyRelease, Qt::Key_Escape, 800, false, false},
        {"", QEvent::KeyPress, Qt::Key_Escape, 800, false, true},
        {"let go", QEvent::KeyRelease, Qt::Key_Escape, 830, false, false},
        {"fresh press", QEvent::KeyPress, Qt::Key_Escape, 950, false, false},
        {"another key at the same time", QEvent::KeyRelease, Qt::Key_Escape, 990, false, false},
        {"", QEvent::KeyPress, Qt::Key_Return, 990, false, false},
        {"events the program made", QEvent::KeyRelease, Qt::Key_Escape, 0, false, false},
        {"", QEvent::KeyPress, Qt::Key_Escape, 0, false, false},
    };
    TKeyRepeat Repeats;
    for (const auto& Step : Steps) {
        QKeyEvent Event(Step.Type, Step.Key, Qt::NoModifier, QString(), Step.QtSaysRepeat);
        Event.setTimestamp(Step.Time);
        EXPECT_EQ(Repeats.Repeated(Event), Step.Repeated) << Step.Step << " at " << Step.Time;
    }
}
