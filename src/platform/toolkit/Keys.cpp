#include "platform/toolkit/Keys.h"

#include <QKeyEvent>
#include <QString>
#include <chrono>

Word KeyCodeOf(const QKeyEvent& Event) {
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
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
        return 0;
    }
}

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

TMediaKey MediaKeyOf(const QKeyEvent& Event) {
    switch (Event.key()) {
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay: // what X11 sends for a play/pause button
    case Qt::Key_MediaPause:
    case Qt::Key_Pause:
        return TMediaKey::PlayPause;
    case Qt::Key_MediaStop:
    case Qt::Key_Stop:
        return TMediaKey::Stop;
    case Qt::Key_MediaNext:
        return TMediaKey::Next;
    case Qt::Key_MediaPrevious:
        return TMediaKey::Previous;
    case Qt::Key_AudioForward:
        return TMediaKey::Forward;
    case Qt::Key_AudioRewind:
        return TMediaKey::Rewind;
    case Qt::Key_VolumeUp:
        return TMediaKey::VolumeUp;
    case Qt::Key_VolumeDown:
        return TMediaKey::VolumeDown;
    case Qt::Key_VolumeMute:
        return TMediaKey::Mute;
    case Qt::Key_AudioRandomPlay:
    // Under X only key codes up to 255 arrive, and X names no key for repeat: remotes send F7
    // and F8 there.
    case Qt::Key_F7:
        return TMediaKey::Shuffle;
    case Qt::Key_AudioRepeat:
    case Qt::Key_F8:
        return TMediaKey::Repeat;
    // The remote maps send F9 for the red button, as F7 and F8 for yellow and blue.
    case Qt::Key_Sleep:
    case Qt::Key_F9:
        return TMediaKey::Sleep;
    default:
        return TMediaKey::None;
    }
}

namespace {

bool WithCtrlOrAlt(const QKeyEvent& Event) {
    return Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

int DigitOf(const QKeyEvent& Event) {
    if (WithCtrlOrAlt(Event) || Event.key() < Qt::Key_0 || Event.key() > Qt::Key_9)
        return -1;
    return Event.key() - Qt::Key_0;
}

QString SearchTextOf(const QKeyEvent& Event) {
    if (WithCtrlOrAlt(Event) || DigitOf(Event) >= 0)
        return {};
    const QString Text = Event.text();
    for (const QChar C : Text)
        if (!C.isPrint() && !C.isSurrogate())
            return {};
    return Text;
}

std::int64_t KeyTimeOf(const QKeyEvent& Event) {
    if (Event.timestamp() != 0)
        return static_cast<std::int64_t>(Event.timestamp());
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TKeyRepeat::Repeated(const QKeyEvent& Event) {
    if (Event.type() == QEvent::KeyRelease) {
        FReleasedKey = Event.key();
        FReleaseTime = Event.timestamp();
        return Event.isAutoRepeat();
    }
    // No person releases and presses a key again within the same millisecond. A time of 0 is
    // an event made in the program, which carries none.
    return Event.isAutoRepeat() ||
           (FReleaseTime != 0 && Event.key() == FReleasedKey && Event.timestamp() == FReleaseTime);
}
