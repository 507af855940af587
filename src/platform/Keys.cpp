/*
 * Translates Qt key events into the few key codes and modifier bits the screens act on; it keeps
 * no state, so the same event gives the same result wherever it is asked.
 */
#include "platform/Keys.h"

#include <QKeyEvent>

Word KeyCodeOf(const QKeyEvent& Event) {
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_MediaTogglePlayPause:
        return VK_RETURN;
    case Qt::Key_Escape:
    case Qt::Key_Back:
    case Qt::Key_Exit:
    case Qt::Key_Cancel:
        return VK_ESCAPE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        // Letters and digits end here too; 0 equals no VK_ code, so it matches no key case.
        return 0;
    }
}

// Flags combine: Shift with Ctrl gives 1 | 4 = 5. Other modifiers, such as Meta or keypad, are
// dropped.
TShiftState ShiftStateOf(const QKeyEvent& Event) {
    TShiftState Shift = 0;
    const auto Mods = Event.modifiers();
    if (Mods & Qt::ShiftModifier)
        Shift |= ssShift;
    if (Mods & Qt::AltModifier)
        Shift |= ssAlt;
    if (Mods & Qt::ControlModifier)
        Shift |= ssCtrl;
    return Shift;
}
