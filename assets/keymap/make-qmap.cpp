// Writes tunla-remote.qmap, the key map Tunla hands to Qt's own evdev keyboard reader (linuxfb
// and eglfs without libinput). A map given to the reader replaces its built-in one whole, so this
// one holds a US PC keyboard as well as every key a TV remote or HDMI-CEC sends for Tunla,
// among them the play keys the built-in map lacks.
// Usage: tunla-make-qmap OUTPUT
#include <QDataStream>
#include <QFile>
#include <cstdio>
#include <linux/input-event-codes.h>
#include <set>
#include <utility>
#include <vector>

namespace {

// What Qt's reader expects: magic, version, the number of mappings and of compose rules, then
// each mapping's fields in this order, all big-endian.
constexpr quint32 FileMagic = 0x514d4150; // "QMAP"
constexpr quint32 FileVersion = 1;

// Modifier state an entry applies to, and how the reader treats the key.
enum : quint8 {
    ModPlain = 0x00,
    ModShift = 0x01,
    ModAltGr = 0x02,
    ModControl = 0x04,
    ModAlt = 0x08
};
enum : quint8 { IsLetter = 0x02, IsModifier = 0x04, IsSystem = 0x08 };
constexpr quint16 SystemZap = 0x0300; // quits the program, as Ctrl+Alt+Backspace ends X
constexpr quint16 NoText = 0xffff;

struct TMapping {
    quint16 Code;
    quint16 Unicode;
    quint32 QtKey;
    quint8 Modifiers;
    quint8 Flags;
    quint16 Special;
};

std::vector<TMapping> Map;

void Key(quint16 Code, quint32 QtKey) {
    Map.push_back({Code, NoText, QtKey, ModPlain, 0, 0});
}

// Qt names a printable ASCII character's key by the character itself, capital for letters.
void Character(quint16 Code, char Plain, char Shifted) {
    Map.push_back({Code, quint16(Plain), quint32(Plain), ModPlain, 0, 0});
    Map.push_back({Code, quint16(Shifted), quint32(Shifted), ModShift, 0, 0});
}

// Caps Lock swaps the two entries of a letter; Ctrl and Alt fall back to the plain entry.
void Letter(quint16 Code, char Lower) {
    const char Upper = char(Lower - 'a' + 'A');
    Map.push_back({Code, quint16(Lower), quint32(Upper), ModPlain, IsLetter, 0});
    Map.push_back({Code, quint16(Upper), quint32(Upper), ModShift, IsLetter, 0});
}

void Letters(const std::vector<quint16>& Codes, const char* Row) {
    for (const quint16 Code : Codes)
        Letter(Code, *Row++);
}

// Keypad keys carry the keypad modifier, by which the reader turns them into arrows and Home,
// End... while Num Lock is off.
void Keypad(quint16 Code, char Text) {
    Map.push_back(
        {Code, quint16(Text), quint32(Text) | quint32(Qt::KeypadModifier), ModPlain, 0, 0});
}

void Modifier(quint16 Code, Qt::Key QtKey, quint8 Bit) {
    Map.push_back({Code, NoText, quint32(QtKey), ModPlain, IsModifier, Bit});
}

void Keyboard() {
    Key(KEY_ESC, Qt::Key_Escape);
    const std::pair<char, char> Digits[] = {{'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},
                                            {'5', '%'}, {'6', '^'}, {'7', '&'}, {'8', '*'},
                                            {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}};
    quint16 Code = KEY_1;
    for (const auto& [Plain, Shifted] : Digits)
        Character(Code++, Plain, Shifted);
    Key(KEY_BACKSPACE, Qt::Key_Backspace);
    Map.push_back(
        {KEY_BACKSPACE, NoText, Qt::Key_Backspace, ModControl | ModAlt, IsSystem, SystemZap});
    Key(KEY_TAB, Qt::Key_Tab);
    Letters({KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P}, "qwertyuiop");
    Character(KEY_LEFTBRACE, '[', '{');
    Character(KEY_RIGHTBRACE, ']', '}');
    Key(KEY_ENTER, Qt::Key_Return);
    Letters({KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L}, "asdfghjkl");
    Character(KEY_SEMICOLON, ';', ':');
    Character(KEY_APOSTROPHE, '\'', '"');
    Character(KEY_GRAVE, '`', '~');
    Character(KEY_BACKSLASH, '\\', '|');
    Letters({KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M}, "zxcvbnm");
    Character(KEY_COMMA, ',', '<');
    Character(KEY_DOT, '.', '>');
    Character(KEY_SLASH, '/', '?');
    Character(KEY_102ND, '<', '>');
    Map.push_back({KEY_SPACE, ' ', Qt::Key_Space, ModPlain, 0, 0});

    Modifier(KEY_LEFTSHIFT, Qt::Key_Shift, ModShift);
    Modifier(KEY_RIGHTSHIFT, Qt::Key_Shift, ModShift);
    Modifier(KEY_LEFTCTRL, Qt::Key_Control, ModControl);
    Modifier(KEY_RIGHTCTRL, Qt::Key_Control, ModControl);
    Modifier(KEY_LEFTALT, Qt::Key_Alt, ModAlt);
    Modifier(KEY_RIGHTALT, Qt::Key_AltGr, ModAltGr);
    Key(KEY_CAPSLOCK, Qt::Key_CapsLock);
    Key(KEY_NUMLOCK, Qt::Key_NumLock);
    Key(KEY_SCROLLLOCK, Qt::Key_ScrollLock);

    // F1-F10 have consecutive codes in both numberings; F11 and F12 came later.
    for (int F = 0; F < 10; ++F)
        Key(quint16(KEY_F1 + F), Qt::Key_F1 + F);
    Key(KEY_F11, Qt::Key_F11);
    Key(KEY_F12, Qt::Key_F12);

    const std::pair<quint16, char> Pad[] = {
        {KEY_KP7, '7'},   {KEY_KP8, '8'},     {KEY_KP9, '9'},       {KEY_KPMINUS, '-'},
        {KEY_KP4, '4'},   {KEY_KP5, '5'},     {KEY_KP6, '6'},       {KEY_KPPLUS, '+'},
        {KEY_KP1, '1'},   {KEY_KP2, '2'},     {KEY_KP3, '3'},       {KEY_KP0, '0'},
        {KEY_KPDOT, '.'}, {KEY_KPSLASH, '/'}, {KEY_KPASTERISK, '*'}};
    for (const auto& [PadCode, Text] : Pad)
        Keypad(PadCode, Text);
    Key(KEY_KPENTER, quint32(Qt::Key_Enter) | quint32(Qt::KeypadModifier));

    Key(KEY_SYSRQ, Qt::Key_Print);
    Key(KEY_HOME, Qt::Key_Home);
    Key(KEY_UP, Qt::Key_Up);
    Key(KEY_PAGEUP, Qt::Key_PageUp);
    Key(KEY_LEFT, Qt::Key_Left);
    Key(KEY_RIGHT, Qt::Key_Right);
    Key(KEY_END, Qt::Key_End);
    Key(KEY_DOWN, Qt::Key_Down);
    Key(KEY_PAGEDOWN, Qt::Key_PageDown);
    Key(KEY_INSERT, Qt::Key_Insert);
    Key(KEY_DELETE, Qt::Key_Delete);
}

// What Qt's built-in map already knows of remotes and media keyboards.
void MediaKeys() {
    Key(KEY_MUTE, Qt::Key_VolumeMute);
    Key(KEY_VOLUMEDOWN, Qt::Key_VolumeDown);
    Key(KEY_VOLUMEUP, Qt::Key_VolumeUp);
    Key(KEY_POWER, Qt::Key_PowerOff);
    Key(KEY_PAUSE, Qt::Key_Pause);
    Key(KEY_STOP, Qt::Key_Stop);
    Key(KEY_SETUP, Qt::Key_Settings);
    Key(KEY_RECORD, Qt::Key_MediaRecord);
    Key(KEY_REWIND, Qt::Key_AudioRewind);
    Key(KEY_PLAYPAUSE, Qt::Key_MediaTogglePlayPause);
    Key(KEY_PLAY, Qt::Key_MediaPlay);
    Key(KEY_FASTFORWARD, Qt::Key_AudioForward);
    Key(KEY_CANCEL, Qt::Key_Cancel);
    Key(KEY_MICMUTE, Qt::Key_MicMute);
    Key(KEY_SELECT, Qt::Key_Select);
    Key(KEY_CLEAR, Qt::Key_Clear);
    Key(KEY_EXIT, Qt::Key_Exit);
    Key(KEY_INFO, Qt::Key_Info);
    Key(KEY_PROGRAM, Qt::Key_Guide);
    Key(KEY_CALENDAR, Qt::Key_Calendar);
    Key(KEY_RED, Qt::Key_Red);
    Key(KEY_GREEN, Qt::Key_Green);
    Key(KEY_YELLOW, Qt::Key_Yellow);
    Key(KEY_BLUE, Qt::Key_Blue);
}

// The keys it lacks: the CD-player codes HDMI-CEC and many IR maps send, the song keys, the
// kernel's own Media Center map's Skip and Replay, a remote's OK and Back, shuffle, repeat and
// sleep, and its channel and number buttons as the keys the lists take.
void RemoteKeys() {
    Key(KEY_PLAYCD, Qt::Key_MediaPlay);
    Key(KEY_PAUSECD, Qt::Key_MediaPause);
    Key(KEY_STOPCD, Qt::Key_MediaStop);
    Key(KEY_NEXTSONG, Qt::Key_MediaNext);
    Key(KEY_PREVIOUSSONG, Qt::Key_MediaPrevious);
    Key(KEY_NEXT, Qt::Key_MediaNext);
    Key(KEY_PREVIOUS, Qt::Key_MediaPrevious);
    Key(KEY_OK, Qt::Key_Select);
    Key(KEY_BACK, Qt::Key_Back);
    Key(KEY_SHUFFLE, Qt::Key_AudioRandomPlay);
    Key(KEY_MEDIA_REPEAT, Qt::Key_AudioRepeat);
    // Channel up and down page through the lists; the number buttons jump through them by
    // letter, as the keyboard's digits do.
    Key(KEY_CHANNELUP, Qt::Key_PageUp);
    Key(KEY_CHANNELDOWN, Qt::Key_PageDown);
    for (int Digit = 0; Digit <= 9; ++Digit)
        Map.push_back({quint16(KEY_NUMERIC_0 + Digit), quint16('0' + Digit),
                       quint32(Qt::Key_0 + Digit), ModPlain, 0, 0});
    Key(KEY_SLEEP, Qt::Key_Sleep);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    Keyboard();
    MediaKeys();
    RemoteKeys();
    // The reader takes the first entry that fits, so a second one would silently be dead.
    std::set<std::pair<quint16, quint8>> Seen;
    for (const TMapping& M : Map) {
        if (!Seen.insert({M.Code, M.Modifiers}).second) {
            std::fprintf(stderr, "%s: key %u is mapped twice\n", argv[0], unsigned(M.Code));
            return 1;
        }
    }

    QFile File(QString::fromLocal8Bit(argv[1]));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    QDataStream Out(&File);
    Out << FileMagic << FileVersion << quint32(Map.size()) << quint32(0);
    for (const TMapping& M : Map)
        Out << M.Code << M.Unicode << M.QtKey << M.Modifiers << M.Flags << M.Special;
    return Out.status() == QDataStream::Ok && File.flush() ? 0 : 1;
}
