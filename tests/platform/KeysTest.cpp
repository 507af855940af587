#include "platform/Keys.h"

#include <QKeyEvent>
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
