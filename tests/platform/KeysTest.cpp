/*
 * Checks the key translation with two tables: one maps single key presses to screen codes and
 * shift state, the other feeds a timed series of events to one repeat detector, whose answers
 * depend on what came before.
 */
#include "platform/Keys.h"

#include <QKeyEvent>
#include <cstdint>
#include <gtest/gtest.h>

// Keyboards and remotes deliver different keys for the same intent; the screens see one code.
TEST(Keys, KeyboardAndRemoteKeysMapOntoTheScreensCodes) {
    // The Key_A row covers a key outside the mapping, which must give 0.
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
        // Shift is held in each case, so the code must come out the same despite a modifier.
        const QKeyEvent Event(QEvent::KeyPress, Case.Key, Qt::ShiftModifier);
        EXPECT_EQ(KeyCodeOf(Event), Case.Code) << Case.Key;
        EXPECT_EQ(ShiftStateOf(Event), ssShift);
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
        // The release at 800 is expected false, as it could still be a real let-go; the press of
        // the same key at 800 then proves the repeat. A different key (990) or a time of 0 proves
        // nothing.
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
    // Shared by all steps, so reordering or removing rows changes what later ones test.
    TKeyRepeat Repeats;
    for (const auto& Step : Steps) {
        QKeyEvent Event(Step.Type, Step.Key, Qt::NoModifier, QString(), Step.QtSaysRepeat);
        // The constructor leaves the timestamp at 0, so it must be set before the check.
        Event.setTimestamp(Step.Time);
        EXPECT_EQ(Repeats.Repeated(Event), Step.Repeated) << Step.Step << " at " << Step.Time;
    }
}
