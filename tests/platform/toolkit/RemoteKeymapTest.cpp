/*
 * Tests a key map for remote controls: how Qt's evdev keyboard plugin reads it, where its file is
 * found, and how it gets into QT_QPA_EVDEV_KEYBOARD_PARAMETERS. For the first, TEvdevKeyboard
 * writes kernel key events into a pipe, the plugin translates them by the map, and Qt delivers
 * them to TKeyWindow, which records them for comparison. That window has to be active before a key
 * is sent, because the plugin addresses no window itself and Qt hands its keys to the one with the
 * focus. The environment variable belongs to the whole process, so code that changes it saves the
 * old value first and puts it back.
 */
#include "platform/toolkit/RemoteKeymap.h"
#include "platform/toolkit/Keys.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QGenericPluginFactory>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// One key press, copied out of its event, because the QKeyEvent is gone once the handler returns.
// Media and Code hold what MediaKeyOf and KeyCodeOf made of that same event.
struct TPress {
    int Key;
    QString Text;
    Qt::KeyboardModifiers Modifiers;
    TMediaKey Media;
    Word Code;
};

// A bare window: what Qt delivers, before the program's own handling of play keys.
class TKeyWindow : public QWindow {
public:
    // Presses in order of arrival. The test waits for this list to grow, since the events come in
    // through the event loop some time after they are written.
    std::vector<TPress> Presses;

protected:
    // Only presses are recorded, so a Tap adds one entry and its release none.
    void keyPressEvent(QKeyEvent* Event) override {
        Presses.push_back({Event->key(), Event->text(), Event->modifiers(), MediaKeyOf(*Event),
                           KeyCodeOf(*Event)});
    }
};

// Qt's evdev keyboard reader on a pipe we write kernel key events into, with the built map.
class TEvdevKeyboard {
public:
    // Leaves FReader null if the pipe cannot be made or the plugin is not found; Ready() has to be
    // asked before anything is sent.
    explicit TEvdevKeyboard(const QString& Keymap) {
        // The variable would win over the parameters given here.
        FSaved = qgetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS");
        qunsetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS");
        // On failure both descriptors stay -1, which the destructor takes as nothing to close.
        if (::pipe(FPipe) != 0)
            return;
        // The plugin expects the path of a device, so the pipe's read end is given by its name
        // under /dev/fd. With descriptor 5 and the map /m.qmap the specification is
        // "/dev/fd/5:keymap=/m.qmap".
        FReader.reset(QGenericPluginFactory::create(
            QStringLiteral("evdevkeyboard"),
            QStringLiteral("/dev/fd/%1:keymap=%2").arg(FPipe[0]).arg(Keymap)));
        // The reader opened its own descriptor for the pipe.
        ::close(FPipe[0]);
    }
    // The reader goes before the write end is closed; otherwise it would still be watching a pipe
    // that has come to its end.
    ~TEvdevKeyboard() {
        FReader.reset();
        if (FPipe[1] >= 0)
            ::close(FPipe[1]);
        // A null value means the variable was not set before, and then it stays unset as the
        // constructor left it. One that was set but empty is not null and is put back.
        if (!FSaved.isNull())
            qputenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS", FSaved);
    }
    bool Ready() const { return FReader != nullptr; }

    // Value is 1 for a press and 0 for a release, as the kernel reports them. The event is written
    // in one piece, well under the size up to which a pipe write is not split, so the reader gets
    // whole records. The result of the write is not checked here: an event that gets lost shows as
    // a press that does not arrive.
    void Send(unsigned short Code, int Value) {
        input_event Event{};
        Event.type = EV_KEY;
        Event.code = Code;
        Event.value = Value;
        [[maybe_unused]] auto Written = ::write(FPipe[1], &Event, sizeof Event);
    }
    // The release follows at once, so that no key is still down when the next one is tried.
    void Tap(unsigned short Code) {
        Send(Code, 1);
        Send(Code, 0);
    }

private:
    // Read end, then write end. The constructor closes the first once the plugin has its own
    // descriptor, so only the second is left for the destructor.
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QObject> FReader;
    QByteArray FSaved;
};

} // namespace

// The key map built with the program, read by Qt's own reader as on linuxfb: each key a remote
// sends reaches the program as the key it acts on, and a keyboard still types.
TEST(RemoteKeymap, QtsEvdevReaderTurnsRemoteKeysIntoTheProgramsKeys) {
    const QString Keymap = RemoteKeymapFile(QCoreApplication::applicationDirPath());
    ASSERT_FALSE(Keymap.isEmpty()) << "no share/tunla/tunla-remote.qmap beside the tests";
    TKeyWindow Window;
    Window.resize(100, 100);
    Window.show();
    Window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    // Created only now that the window is active, so that the first key already has a window to go
    // to.
    TEvdevKeyboard Keyboard(Keymap);
    ASSERT_TRUE(Keyboard.Ready()) << "Qt's evdevkeyboard plugin is missing";

    // Code goes in; the other three are what must come out. A row has a media key or a virtual
    // key, not both, and the digits have neither. KEY_CHANNELUP, for example, must arrive as
    // Qt::Key_PageUp, with no media key and with VK_PRIOR.
    const struct {
        unsigned short Code;
        Qt::Key Key;
        TMediaKey Media;
        Word VirtualKey;
    } Cases[] = {
        {KEY_PLAYPAUSE, Qt::Key_MediaTogglePlayPause, TMediaKey::PlayPause, 0},
        {KEY_PLAYCD, Qt::Key_MediaPlay, TMediaKey::PlayPause, 0},
        {KEY_PAUSECD, Qt::Key_MediaPause, TMediaKey::PlayPause, 0},
        {KEY_PLAY, Qt::Key_MediaPlay, TMediaKey::PlayPause, 0},
        {KEY_PAUSE, Qt::Key_Pause, TMediaKey::PlayPause, 0},
        {KEY_STOPCD, Qt::Key_MediaStop, TMediaKey::Stop, 0},
        {KEY_STOP, Qt::Key_Stop, TMediaKey::Stop, 0},
        {KEY_NEXTSONG, Qt::Key_MediaNext, TMediaKey::Next, 0},
        {KEY_NEXT, Qt::Key_MediaNext, TMediaKey::Next, 0},
        {KEY_PREVIOUSSONG, Qt::Key_MediaPrevious, TMediaKey::Previous, 0},
        {KEY_PREVIOUS, Qt::Key_MediaPrevious, TMediaKey::Previous, 0},
        {KEY_FASTFORWARD, Qt::Key_AudioForward, TMediaKey::Forward, 0},
        {KEY_REWIND, Qt::Key_AudioRewind, TMediaKey::Rewind, 0},
        {KEY_VOLUMEUP, Qt::Key_VolumeUp, TMediaKey::VolumeUp, 0},
        {KEY_VOLUMEDOWN, Qt::Key_VolumeDown, TMediaKey::VolumeDown, 0},
        {KEY_MUTE, Qt::Key_VolumeMute, TMediaKey::Mute, 0},
        {KEY_SHUFFLE, Qt::Key_AudioRandomPlay, TMediaKey::Shuffle, 0},
        {KEY_MEDIA_REPEAT, Qt::Key_AudioRepeat, TMediaKey::Repeat, 0},
        {KEY_F7, Qt::Key_F7, TMediaKey::Shuffle, 0}, // what the remote maps send, for X
        {KEY_F8, Qt::Key_F8, TMediaKey::Repeat, 0},
        {KEY_SLEEP, Qt::Key_Sleep, TMediaKey::Sleep, 0},
        {KEY_F9, Qt::Key_F9, TMediaKey::Sleep, 0},
        {KEY_UP, Qt::Key_Up, TMediaKey::None, VK_UP},
        {KEY_DOWN, Qt::Key_Down, TMediaKey::None, VK_DOWN},
        {KEY_LEFT, Qt::Key_Left, TMediaKey::None, VK_LEFT},
        {KEY_RIGHT, Qt::Key_Right, TMediaKey::None, VK_RIGHT},
        {KEY_PAGEUP, Qt::Key_PageUp, TMediaKey::None, VK_PRIOR},
        {KEY_PAGEDOWN, Qt::Key_PageDown, TMediaKey::None, VK_NEXT},
        {KEY_CHANNELUP, Qt::Key_PageUp, TMediaKey::None, VK_PRIOR},
        {KEY_CHANNELDOWN, Qt::Key_PageDown, TMediaKey::None, VK_NEXT},
        {KEY_NUMERIC_0, Qt::Key_0, TMediaKey::None, 0},
        {KEY_NUMERIC_7, Qt::Key_7, TMediaKey::None, 0},
        {KEY_7, Qt::Key_7, TMediaKey::None, 0},
        {KEY_ENTER, Qt::Key_Return, TMediaKey::None, VK_RETURN},
        {KEY_KPENTER, Qt::Key_Enter, TMediaKey::None, VK_RETURN},
        {KEY_OK, Qt::Key_Select, TMediaKey::None, VK_RETURN},
        {KEY_SELECT, Qt::Key_Select, TMediaKey::None, VK_RETURN},
        {KEY_ESC, Qt::Key_Escape, TMediaKey::None, VK_ESCAPE},
        {KEY_BACK, Qt::Key_Back, TMediaKey::None, VK_ESCAPE},
        {KEY_EXIT, Qt::Key_Exit, TMediaKey::None, VK_ESCAPE},
    };
    for (const auto& Case : Cases) {
        // The count from before the tap tells this key's press from earlier ones. Without the
        // wait, back() could still be the press of the previous case. A key that does not arrive
        // is noted and skipped, so one gap in the map does not hide the results of the rest.
        const size_t Before = Window.Presses.size();
        Keyboard.Tap(Case.Code);
        if (!WaitFor([&] { return Window.Presses.size() > Before; }, 2000)) {
            ADD_FAILURE() << "Linux key " << Case.Code << " reached nothing";
            continue;
        }
        const TPress& Got = Window.Presses.back();
        EXPECT_EQ(Got.Key, Case.Key) << "Linux key " << Case.Code;
        EXPECT_EQ(Got.Media, Case.Media) << "Linux key " << Case.Code;
        EXPECT_EQ(Got.Code, Case.VirtualKey) << "Linux key " << Case.Code;
        // Qt numbers its digit keys in a row, so the distance from Key_0 is the digit: Key_7 gives
        // 7, and '0' + 7 is the text "7".
        if (Case.Key >= Qt::Key_0 && Case.Key <= Qt::Key_9) {
            EXPECT_EQ(Got.Text, QString(QChar('0' + (Case.Key - Qt::Key_0))))
                << "a number key types its digit";
        }
    }

    // A keyboard still types: a letter, then the same with Shift held.
    Window.Presses.clear();
    Keyboard.Tap(KEY_A);
    // Shift is sent as a press and a release of its own around the second A, so three presses are
    // due: A, Shift, A.
    Keyboard.Send(KEY_LEFTSHIFT, 1);
    Keyboard.Tap(KEY_A);
    Keyboard.Send(KEY_LEFTSHIFT, 0);
    // An assertion, because the lines below index the first three entries.
    ASSERT_TRUE(WaitFor([&] { return Window.Presses.size() >= 3; }));
    EXPECT_EQ(Window.Presses[0].Key, Qt::Key_A);
    EXPECT_EQ(Window.Presses[0].Text, QStringLiteral("a"));
    EXPECT_EQ(Window.Presses[1].Key, Qt::Key_Shift);
    EXPECT_EQ(Window.Presses[2].Key, Qt::Key_A);
    EXPECT_EQ(Window.Presses[2].Text, QStringLiteral("A"));
    EXPECT_EQ(Window.Presses[2].Modifiers, Qt::ShiftModifier);
}

// The installed program finds the map in <prefix>/share/tunla, the built one in build/share.
TEST(RemoteKeymap, FoundBesideTheProgramInstalledOrBuilt) {
    // Three layouts: share beside the program's bin directory, share inside the program's own
    // directory, and none at all, which gives an empty path. The files hold no real map, as only
    // their place is asked for.
    TTempDir Dir;
    const QString Prefix = QString::fromStdString(Dir.Path());
    Dir.MakeDir("usr/bin");
    Dir.WriteFile("usr/share/tunla/tunla-remote.qmap", "QMAP");
    Dir.WriteFile("build/share/tunla/tunla-remote.qmap", "QMAP");
    Dir.MakeDir("elsewhere/bin");
    EXPECT_EQ(RemoteKeymapFile(Prefix + "/usr/bin"), Prefix + "/usr/share/tunla/tunla-remote.qmap");
    EXPECT_EQ(RemoteKeymapFile(Prefix + "/build"), Prefix + "/build/share/tunla/tunla-remote.qmap");
    EXPECT_EQ(RemoteKeymapFile(Prefix + "/elsewhere/bin"), QString());
}

// The platform's name is compared whole and without regard to case, with its options after the
// colon left out, and one fitting name in a list parted by semicolons is enough. The map is added
// behind the parameters already there, with a colon between. As the colon parts the parameters, a
// map whose own path has one cannot be passed.
TEST(RemoteKeymap, AddedToTheKeyboardParametersOnlyWhereQtsEvdevReaderRuns) {
    const QString Map = QStringLiteral("/usr/share/tunla/tunla-remote.qmap");
    const struct {
        const char* Platform;
        const char* Parameters;
        QString Keymap;
        // No value means that the parameters are to be left as they are.
        std::optional<QString> Expected;
    } Cases[] = {
        {"linuxfb", "", Map, "keymap=" + Map},
        {"linuxfb:fb=/dev/fb1:size=800x600", "", Map, "keymap=" + Map},
        {"eglfs", "", Map, "keymap=" + Map},
        {"EGLFS", "", Map, "keymap=" + Map},
        {"xcb;linuxfb", "", Map, "keymap=" + Map},
        {"eglfs", "/dev/input/event3:grab=1", Map, "/dev/input/event3:grab=1:keymap=" + Map},
        // The user's own key map stays.
        {"linuxfb", "keymap=/etc/de.qmap", Map, std::nullopt},
        {"linuxfb", "/dev/input/event0:keymap=/etc/de.qmap:grab=1", Map, std::nullopt},
        // Platforms that read keys their own way.
        {"xcb", "", Map, std::nullopt},
        {"wayland", "", Map, std::nullopt},
        {"offscreen", "", Map, std::nullopt},
        {"", "", Map, std::nullopt},
        {"linuxfbx", "", Map, std::nullopt},
        // No map beside the program, or one the parameters cannot name.
        {"linuxfb", "", QString(), std::nullopt},
        {"linuxfb", "", "/opt/tv:box/tunla-remote.qmap", std::nullopt},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(KeyboardParametersWithKeymap(QString::fromLatin1(Case.Platform),
                                               QString::fromLatin1(Case.Parameters), Case.Keymap),
                  Case.Expected)
            << Case.Platform << " / " << Case.Parameters << " / " << Case.Keymap.toStdString();
    }
}

// The program's start: -platform on its command line counts, and the built map is named.
TEST(RemoteKeymap, StartOnTheFramebufferNamesTheBuiltMap) {
    // Both are read before the first change, as the calls below work on the environment of the
    // whole test process.
    const QByteArray SavedPlatform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray SavedParameters = qgetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS");
    qunsetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS");
    // Arrays rather than literals, since argv is made of writable strings; the null pointer ends
    // it, as in main, and is not counted in the 3.
    char Name[] = "tunla", Option[] = "-platform", Platform[] = "linuxfb:fb=/dev/fb0";
    char* Args[] = {Name, Option, Platform, nullptr};
    UseRemoteKeymap(3, Args);
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_EVDEV_KEYBOARD_PARAMETERS"),
              "keymap=" + RemoteKeymapFile(QCoreApplication::applicationDirPath()));

    // With a count of 1 the -platform option in Args is out of sight, so QT_QPA_PLATFORM decides.
    // On xcb the user's "grab=1" must come through unchanged.
    qputenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS", "grab=1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    UseRemoteKeymap(1, Args);
    EXPECT_EQ(qgetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS"), "grab=1");

    qputenv("QT_QPA_PLATFORM", SavedPlatform);
    // Null means it was not set at the start, so it is removed again rather than left set to
    // nothing.
    if (SavedParameters.isNull())
        qunsetenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS");
    else
        qputenv("QT_QPA_EVDEV_KEYBOARD_PARAMETERS", SavedParameters);
}
