/*
 * Tests the MPRIS service from outside, as a desktop would see it. A dbus-daemon started for the
 * suite carries the traffic, the service runs in the test process on top of a fake player, and
 * playerctl and dbus-send run as separate processes that call it. The service can answer only
 * while the event loop of this process turns, so waits go through WaitFor. Commands come back as
 * strings recorded by the fake player, property reads as client output, and signals through a
 * watcher on a connection of its own.
 */
#include "platform/player/Mpris.h"

#include "TestSupport.h"
#include "platform/base/Exceptions.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A session bus of the tests' own, listening on Dir/bus, for the whole suite.
class TPrivateBus {
public:
    TPrivateBus() {
        // With --nofork the daemon stays the direct child of FDaemon, so that terminating the
        // QProcess ends the bus itself. The printed address is the only sign that the bus is
        // ready.
        FDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                                      QString::fromStdString("--address=unix:path=" + Socket())});
        // Stops waiting as soon as the daemon exits, so a failed start does not cost the full ten
        // seconds.
        WaitFor([this] { return FDaemon.canReadLine() || FDaemon.state() == QProcess::NotRunning; },
                10000);
        // Without a printed line this stays empty, which SetUp turns into a failure of the test.
        Address = FDaemon.readLine().trimmed().toStdString();
    }
    ~TPrivateBus() {
        FDaemon.terminate();
        // Asks first and kills after five seconds. The last wait collects a killed process and
        // returns at once if the daemon has already ended.
        if (!FDaemon.waitForFinished(5000))
            FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
    const std::string& Dir() const { return FDir.Path(); }
    // The file name matters: with XDG_RUNTIME_DIR set to Dir() and no address given, a client
    // looks for the session bus at "bus" in that directory.
    std::string Socket() const { return FDir.At("bus"); }
    std::string Address;

private:
    // Declared before FDaemon, hence destroyed after it: the directory of the socket outlives the
    // process listening there.
    TTempDir FDir;
    QProcess FDaemon;
};

// Code stays -1 for a client that crashed or had to be killed after the time limit. Out and Err
// have their outer white space trimmed.
struct TRun {
    int Code = -1;
    std::string Out, Err;
};

// Runs a bus client while the service answers it: the event loop turns meanwhile.
TRun Client(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env) {
    QProcess Process;
    Process.setProcessEnvironment(Env);
    Process.start(Program, Args);
    // A blocking waitForFinished here would stop the very event loop the client needs for its
    // answer, and both sides would hang until the time limit.
    if (!WaitFor([&] { return Process.state() == QProcess::NotRunning; }, 10000)) {
        // Waits after the kill so that the QProcess is not destroyed with its child still running.
        // The default TRun returned then has code -1 and no output.
        Process.kill();
        Process.waitForFinished(5000);
        return {};
    }
    return {Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1,
            Process.readAllStandardOutput().trimmed().toStdString(),
            Process.readAllStandardError().trimmed().toStdString()};
}

// The player the bus drives: a state the test sets, and the commands it got.
class TFakePlayer : public TMprisHandler {
public:
    // Handed out as a copy at each MprisState call, so a test can edit it between two requests.
    // The commands below record themselves but never change it.
    TMprisState State;
    // One string per command in the order of arrival, for example "Seek -5000000". Refused
    // commands are in it too.
    std::vector<std::string> Calls;
    bool Busy = false; // every command is refused, as by a player whose queue is full

    TMprisState MprisState() const override { return State; }
    void MprisPlayPause() override { Take("PlayPause"); }
    void MprisPlay() override { Take("Play"); }
    void MprisPause() override { Take("Pause"); }
    void MprisStop() override { Take("Stop"); }
    void MprisNext() override { Take("Next"); }
    void MprisPrevious() override { Take("Previous"); }
    void MprisSeek(std::int64_t OffsetUs) override { Take("Seek " + std::to_string(OffsetUs)); }
    // Receives a plain number: the service has by then turned an object path such as
    // /org/tunla/track/3 into 3.
    void MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) override {
        Take("SetPosition " + std::to_string(TrackNumber) + " " + std::to_string(PositionUs));
    }
    void MprisSetVolume(double Volume) override {
        // QString::number writes 0.5 as "0.5" and 1 as "1", where std::to_string would pad both to
        // six decimals.
        Take("Volume " + QString::number(Volume).toStdString());
    }
    void MprisSetShuffle(bool Shuffle) override {
        Take(std::string("Shuffle ") + (Shuffle ? "on" : "off"));
    }
    void MprisSetLoopStatus(TMprisState::TLoop Loop) override {
        // Records the enumerator's number, so the tests expect 0 for LoopNone, 1 for LoopTrack and
        // 2 for LoopPlaylist.
        Take("Loop " + std::to_string(Loop));
    }

private:
    void Take(const std::string& Call) {
        // Recorded before the throw, so that a test can tell a command the player refused from one
        // that never reached it.
        Calls.push_back(Call);
        if (Busy)
            throw EPlayerError("The media player is busy");
    }
};

// The song most tests start from. Its texts are awkward on purpose: a title that is not valid
// UTF-8, an artist that is, an album with markup that must pass unchanged, and a path full of
// characters a URL has to escape.
TMprisState PlayingSong() {
    TMprisState State;
    State.Status = TMprisState::Playing;
    State.TrackNumber = 3;
    State.Title = "02 Caf\xe9 Song"; // Latin-1 bytes from an old disc
    State.Artist = "Mot\xc3\xb6rhead";
    State.Album = "<b>Live";
    State.ArtFile = "/music/A B/#1 100%/Caf\xe9.jpg";
    // 245 seconds in microseconds, which is also the last position SetPosition accepts for this
    // song.
    State.LengthUs = 245'000'000;
    State.PositionUs = 12'500'000;
    State.Volume = 0.8;
    State.CanGoNext = State.CanGoPrevious = State.CanPlay = State.CanPause = State.CanSeek = true;
    return State;
}

// What the bus sends from the player's object, as a client that listens sees it.
class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Uses a named connection apart from the service's, so signals really travel over the bus. The
    // name is shared by the whole process and a second connectToBus with it would return the same
    // connection, so only one watcher may live at a time.
    explicit TSignalWatcher(const std::string& Address)
        : FBus(QDBusConnection::connectToBus(QString::fromStdString(Address), "mpris-watcher")) {
        // An empty service name accepts the signal from any sender; path, interface and member do
        // the selecting.
        FBus.connect({}, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                     "PropertiesChanged", this, SLOT(OnChanged(QDBusMessage)));
        FBus.connect({}, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Seeked", this,
                     SLOT(OnSeeked(qlonglong)));
        // A call answered means the bus has taken the match rules sent before it.
        FBus.interface()->isServiceRegistered("org.mpris.MediaPlayer2.tunla");
    }
    // Frees the connection name, so that a watcher made later gets a new connection to the address
    // it is given.
    ~TSignalWatcher() override { QDBusConnection::disconnectFromBus("mpris-watcher"); }

    // Each PropertiesChanged as "Name=value Name=value", names sorted.
    std::vector<std::string> Changes;
    std::vector<qlonglong> Seeks;

private Q_SLOTS:
    void OnChanged(const QDBusMessage& Message) {
        // The arguments are the interface name, the map of changed values and the list of
        // invalidated names. The map arrives as a QDBusArgument inside the variant, so it needs
        // qdbus_cast to be unpacked.
        const auto Changed = qdbus_cast<QVariantMap>(Message.arguments().value(1));
        QStringList Parts;
        for (auto It = Changed.begin(); It != Changed.end(); ++It) {
            QVariant Value = It.value();
            // Metadata is itself a map, which toString cannot show, so its title stands for it:
            // "Metadata=03 Next".
            if (It.key() == "Metadata")
                Value = qdbus_cast<QVariantMap>(Value).value("xesam:title");
            Parts << It.key() + "=" + Value.toString();
        }
        // The interface name comes first, as in "org.mpris.MediaPlayer2.Player Volume=0.25".
        // QVariantMap iterates by key, which gives several changes in one signal a fixed order.
        Changes.push_back(Message.arguments().value(0).toString().toStdString() + " " +
                          Parts.join(' ').toStdString());
    }
    void OnSeeked(qlonglong Position) { Seeks.push_back(Position); }

private:
    QDBusConnection FBus;
};

// The bus is shared by the suite, while the player is a member and so new for each test: no
// recorded call or edited state leaks into the next one.
class MprisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Bus = std::make_unique<TPrivateBus>(); }
    static void TearDownTestSuite() { Bus.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no service is made without
        // a bus.
        ASSERT_FALSE(Bus->Address.empty()) << "dbus-daemon did not start";
        Player.State = PlayingSong();
    }

    // The environment of the test process while a service is made, and of its clients.
    QProcessEnvironment ClientEnv() const {
        // Starts from the whole environment so that the client programs are still found through
        // PATH; only the bus address is replaced.
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(Bus->Address));
        return Env;
    }
    std::unique_ptr<TMprisService> MakeService() {
        // Must stand before the service is built, since its constructor takes the bus from the
        // environment. The guard lives until the return value is complete.
        TEnvVar Address("DBUS_SESSION_BUS_ADDRESS", Bus->Address);
        // The service gets a plain pointer to the fixture's player, so it must be gone before the
        // fixture is. Services held in local variables of a test body are.
        return std::make_unique<TMprisService>(&Player);
    }
    TRun Playerctl(const QStringList& Args) {
        // The name after -p is the last part of the bus name org.mpris.MediaPlayer2.tunla and
        // keeps playerctl to this player.
        return Client("playerctl", QStringList{"-p", "tunla"} + Args, ClientEnv());
    }
    std::string PlayerctlOut(const QStringList& Args) { return Playerctl(Args).Out; }
    // dbus-send's typed reply, its white space collapsed.
    std::string DbusSend(const QStringList& Args) {
        // With --print-reply the client waits for the answer, so once this returns the command has
        // been handled and Player.Calls can be checked at once. An error reply goes to Err, which
        // is dropped here; tests that need it call Client themselves.
        const TRun Run =
            Client("dbus-send",
                   QStringList{"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tunla",
                               "/org/mpris/MediaPlayer2"} +
                       Args,
                   ClientEnv());
        // dbus-send spreads nested values over indented lines. Collapsing them lets a test search
        // for text such as: string "Volume" variant double 0.8.
        return QString::fromStdString(Run.Out)
            .replace(QRegularExpression("\\s+"), " ")
            .toStdString();
    }

    static std::unique_ptr<TPrivateBus> Bus;
    TFakePlayer Player;
};

std::unique_ptr<TPrivateBus> MprisTest::Bus;

TEST_F(MprisTest, PlayerctlSeesStatusAndMetadata) {
    // The bars keep the fields apart, so a missing one shows as an empty place: without cover art
    // the album is followed by two bars.
    const QString Format = "{{mpris:trackid}}|{{title}}|{{artist}}|{{album}}|{{mpris:artUrl}}|"
                           "{{mpris:length}}";
    TMprisState Paused = PlayingSong();
    Paused.Status = TMprisState::Paused;
    Paused.ArtFile.clear();
    const struct {
        TMprisState State;
        std::string Status, Metadata;
    } Cases[] = {
        {PlayingSong(), "Playing",
         "'/org/tunla/track/3'|02 Caf\xef\xbf\xbd Song|Mot\xc3\xb6rhead|<b>Live|"
         "file:///music/A%20B/%231%20100%25/Caf%E9.jpg|245000000"},
        {Paused, "Paused",
         "'/org/tunla/track/3'|02 Caf\xef\xbf\xbd Song|Mot\xc3\xb6rhead|<b>Live||245000000"},
        {TMprisState(), "Stopped", ""}, // the client sees no song at all
    };
    for (const auto& Case : Cases) {
        Player.State = Case.State;
        // Made anew for each case and destroyed at the end of the round, which frees the bus name
        // for the next one.
        const auto Service = MakeService();
        ASSERT_TRUE(Service->Registered());
        EXPECT_EQ(PlayerctlOut({"status"}), Case.Status);
        const TRun Run = Playerctl({"metadata", "--format", Format});
        EXPECT_EQ(Run.Out, Case.Metadata) << Run.Err;
        // With no song playerctl prints nothing, so the map is read directly: it must still hold a
        // track id, the NoTrack path that MPRIS reserves for this, and as an object path rather
        // than a string.
        if (Case.State.TrackNumber == 0) {
            EXPECT_NE(DbusSend({"org.freedesktop.DBus.Properties.Get",
                                "string:org.mpris.MediaPlayer2.Player", "string:Metadata"})
                          .find("string \"mpris:trackid\" variant object path "
                                "\"/org/mpris/MediaPlayer2/TrackList/NoTrack\""),
                      std::string::npos);
        }
    }
}

// The exact D-Bus types, which a lenient client would not notice.
TEST_F(MprisTest, PropertiesHaveTheInterfacesTypes) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    const std::string Root =
        DbusSend({"org.freedesktop.DBus.Properties.GetAll", "string:org.mpris.MediaPlayer2"});
    // Looked up one by one as substrings, so the order of properties in the reply does not matter.
    for (const char* Expected :
         {"string \"Identity\" variant string \"Tunla\"",
          "string \"DesktopEntry\" variant string \"tunla\"",
          "string \"CanQuit\" variant boolean false", "string \"CanRaise\" variant boolean false",
          "string \"HasTrackList\" variant boolean false",
          "string \"SupportedUriSchemes\" variant array [ ]",
          "string \"SupportedMimeTypes\" variant array [ ]"})
        EXPECT_NE(Root.find(Expected), std::string::npos) << Expected << "\n" << Root;

    // Hides the fixture's Player for the rest of this test.
    const std::string Player = DbusSend(
        {"org.freedesktop.DBus.Properties.GetAll", "string:org.mpris.MediaPlayer2.Player"});
    // The variant types are the point: the length and position are int64, the track id is an
    // object path, and a single artist still comes as an array. The position equals the state's
    // PositionUs exactly, so the service adds no elapsed time of its own even while playing.
    for (const char* Expected :
         {"string \"PlaybackStatus\" variant string \"Playing\"",
          "string \"Rate\" variant double 1", "string \"MinimumRate\" variant double 1",
          "string \"MaximumRate\" variant double 1",
          "string \"mpris:trackid\" variant object path \"/org/tunla/track/3\"",
          "string \"mpris:length\" variant int64 245000000",
          "string \"xesam:artist\" variant array [ string \"Mot\xc3\xb6rhead\" ]",
          "string \"Position\" variant int64 12500000", "string \"Volume\" variant double 0.8",
          "string \"CanGoNext\" variant boolean true", "string \"CanSeek\" variant boolean true",
          "string \"CanControl\" variant boolean true", "string \"Shuffle\" variant boolean false",
          "string \"LoopStatus\" variant string \"None\""})
        EXPECT_NE(Player.find(Expected), std::string::npos) << Expected << "\n" << Player;

    // Qt's and GLib's proxies build their calls from the description.
    const std::string Description = DbusSend({"org.freedesktop.DBus.Introspectable.Introspect"});
    // The type letters are o for an object path, x for int64, d for double, b for boolean, s for
    // string and a{sv} for a map of variants. The Metadata tag is matched as an open one because
    // that element has content, unlike the other properties.
    for (const char* Expected :
         {"<method name=\"SetPosition\"> <arg name=\"TrackId\" type=\"o\" direction=\"in\"/> "
          "<arg name=\"PositionUs\" type=\"x\" direction=\"in\"/>",
          "<method name=\"Seek\"> <arg name=\"OffsetUs\" type=\"x\" direction=\"in\"/>",
          "<signal name=\"Seeked\"> <arg name=\"Position\" type=\"x\" direction=\"out\"/>",
          "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\">",
          "<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>",
          "<property name=\"Shuffle\" type=\"b\" access=\"readwrite\"/>",
          "<property name=\"LoopStatus\" type=\"s\" access=\"readwrite\"/>",
          "<method name=\"OpenUri\"> <arg name=\"Uri\" type=\"s\" direction=\"in\"/>"})
        EXPECT_NE(Description.find(Expected), std::string::npos) << Expected << "\n" << Description;
}

TEST_F(MprisTest, PlayerctlCommandsReachThePlayer) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    // Seconds given to playerctl arrive as microseconds: "10" becomes SetPosition with the current
    // track and 10000000, "5-" becomes Seek -5000000. A volume of 1.5 is cut to 1, the limit for
    // this state, and an opened URI never reaches the player.
    const struct {
        QStringList Args;
        std::string Call;
    } Cases[] = {
        {{"play-pause"}, "PlayPause"},
        {{"play"}, "Play"},
        {{"pause"}, "Pause"},
        {{"stop"}, "Stop"},
        {{"next"}, "Next"},
        {{"previous"}, "Previous"},
        {{"position", "10"}, "SetPosition 3 10000000"},
        {{"position", "5+"}, "Seek 5000000"},
        {{"position", "5-"}, "Seek -5000000"},
        {{"volume", "0.5"}, "Volume 0.5"},
        {{"volume", "1.5"}, "Volume 1"},
        {{"open", "file:///music/a.mp3"}, ""},
    };
    for (const auto& Case : Cases) {
        Player.Calls.clear();
        Playerctl(Case.Args);
        // Comparing the whole list also catches a command that arrives twice or brings another
        // with it.
        EXPECT_EQ(Player.Calls, Case.Call.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{Case.Call})
            << Case.Args.join(' ').toStdString();
    }
    Player.State.Status = TMprisState::Paused; // a playing song's position is extrapolated
    EXPECT_EQ(PlayerctlOut({"position"}), "12.500000");
}

// The play modes read and set as a phone or playerctl does; a loop status the interface does not
// name, a value of another type or a read-only property is refused and reaches the player not
// at all.
TEST_F(MprisTest, ShuffleAndLoopStatusAreReadAndSet) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    const struct {
        bool Shuffle;
        TMprisState::TLoop Loop;
        const char *ShuffleShown, *LoopShown;
    } States[] = {{false, TMprisState::LoopNone, "Off", "None"},
                  {true, TMprisState::LoopTrack, "On", "Track"},
                  {true, TMprisState::LoopPlaylist, "On", "Playlist"}};
    // The state changes under a running service and StateChanged is not called, so these reads
    // show that the values are fetched from the player when asked for. The last round leaves
    // shuffle on, which the Toggle case below relies on.
    for (const auto& State : States) {
        Player.State.Shuffle = State.Shuffle;
        Player.State.Loop = State.Loop;
        EXPECT_EQ(PlayerctlOut({"shuffle"}), State.ShuffleShown);
        EXPECT_EQ(PlayerctlOut({"loop"}), State.LoopShown);
    }

    const struct {
        QStringList Args;
        std::string Call;
    } Sets[] = {
        {{"shuffle", "Off"}, "Shuffle off"},    {{"shuffle", "On"}, "Shuffle on"},
        {{"shuffle", "Toggle"}, "Shuffle off"}, // from the state's On
        {{"loop", "None"}, "Loop 0"},           {{"loop", "Track"}, "Loop 1"},
        {{"loop", "Playlist"}, "Loop 2"},
    };
    // The fake player only records, so shuffle stays on throughout and Toggle gives "Shuffle off"
    // even right after "On" was asked for.
    for (const auto& Set : Sets) {
        Player.Calls.clear();
        Playerctl(Set.Args);
        EXPECT_EQ(Player.Calls, std::vector<std::string>{Set.Call})
            << Set.Args.join(' ').toStdString();
    }

    // Cleared once before all the refused cases; the check at the end then proves that none of
    // them got through.
    Player.Calls.clear();
    // Loop names must match exactly, so lower case or a trailing space is refused, and the value's
    // type must match the property's. A property that cannot be written answers with an error of
    // its own.
    const struct {
        const char *Property, *Value, *Error;
    } Refused[] = {
        {"LoopStatus", "string:track", "InvalidArgs"},
        {"LoopStatus", "string:Album", "InvalidArgs"},
        {"LoopStatus", "string:", "InvalidArgs"},
        {"LoopStatus", "string:Playlist ", "InvalidArgs"},
        {"LoopStatus", "int32:1", "InvalidArgs"},
        {"Shuffle", "string:On", "InvalidArgs"},
        {"Rate", "double:2", "PropertyReadOnly"},
        {"CanGoNext", "boolean:true", "PropertyReadOnly"},
    };
    for (const auto& Set : Refused) {
        // Calls Client directly because the exit code and the error text are what is checked;
        // dbus-send ends with a nonzero code on an error reply.
        const TRun Run =
            Client("dbus-send",
                   {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tunla",
                    "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
                    "string:org.mpris.MediaPlayer2.Player", QString("string:") + Set.Property,
                    QString("variant:") + Set.Value},
                   ClientEnv());
        EXPECT_NE(Run.Code, 0) << Set.Property << " " << Set.Value;
        EXPECT_NE(Run.Err.find(std::string("org.freedesktop.DBus.Error.") + Set.Error),
                  std::string::npos)
            << Run.Err;
    }
    EXPECT_EQ(Player.Calls, std::vector<std::string>{});
}

// Above 1 is louder than the songs themselves: MPRIS allows it, up to what the player takes.
TEST_F(MprisTest, VolumeGoesAboveOneUpToThePlayersMaximum) {
    Player.State.Volume = 1.3;
    Player.State.MaxVolume = 1.5;
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    TSignalWatcher Watcher(Bus->Address);
    EXPECT_EQ(PlayerctlOut({"volume"}), "1.300000");
    // Values are held between 0 and MaxVolume: 1.4 passes, 2 becomes 1.5 and -0.5 becomes 0.
    const struct {
        const char* Asked;
        std::string Call;
    } Cases[] = {{"1.4", "Volume 1.4"}, {"2", "Volume 1.5"}, {"-0.5", "Volume 0"}};
    for (const auto& Case : Cases) {
        Player.Calls.clear();
        DbusSend({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
                  "string:Volume", QString("variant:double:") + Case.Asked});
        EXPECT_EQ(Player.Calls, std::vector<std::string>{Case.Call}) << Case.Asked;
    }
    // The volumes asked for above never changed the state, so the service goes from 1.3 to 1.45
    // here and exactly one signal is due.
    Player.State.Volume = 1.45;
    Service->StateChanged();
    EXPECT_TRUE(WaitFor([&] { return !Watcher.Changes.empty(); }));
    EXPECT_EQ(Watcher.Changes,
              std::vector<std::string>{"org.mpris.MediaPlayer2.Player Volume=1.45"});
}

// A command the state does not allow has no effect, even from a client that does not check.
TEST_F(MprisTest, CommandsTheStateForbidsAreIgnored) {
    Player.State.CanGoNext = Player.State.CanGoPrevious = Player.State.CanPlay =
        Player.State.CanPause = Player.State.CanSeek = false;
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    for (const char* Method : {"PlayPause", "Play", "Pause", "Next", "Previous"})
        DbusSend({QString("org.mpris.MediaPlayer2.Player.") + Method});
    DbusSend({"org.mpris.MediaPlayer2.Player.Seek", "int64:5000000"});
    // The track is the current one and the position lies within it, so CanSeek alone can be what
    // holds this call back.
    DbusSend(
        {"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/tunla/track/3", "int64:1000"});
    // Stop has no flag among those cleared above and must get through. Being the only entry, it
    // also shows that calls do reach the player in this setup.
    DbusSend({"org.mpris.MediaPlayer2.Player.Stop"});
    EXPECT_EQ(Player.Calls, std::vector<std::string>{"Stop"});
}

TEST_F(MprisTest, SetPositionOnlyForTheCurrentTrackAndWithinIt) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    // Both ends of the song count as inside: 0 and 245000000 are taken, -1 and 245000001 are not.
    // A wrong track or position is dropped, not adjusted to the nearest valid one.
    const struct {
        const char* Track;
        const char* Position;
        bool Taken;
    } Cases[] = {
        {"/org/tunla/track/3", "0", true},
        {"/org/tunla/track/3", "245000000", true},
        {"/org/tunla/track/2", "1000", false}, // the song before, still on a phone's screen
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack", "1000", false},
        {"/org/tunla/track/3", "-1", false},
        {"/org/tunla/track/3", "245000001", false},
    };
    for (const auto& Case : Cases) {
        Player.Calls.clear();
        DbusSend({"org.mpris.MediaPlayer2.Player.SetPosition", QString("objpath:") + Case.Track,
                  QString("int64:") + Case.Position});
        std::vector<std::string> Expected;
        if (Case.Taken)
            Expected.push_back(std::string("SetPosition 3 ") + Case.Position);
        EXPECT_EQ(Player.Calls, Expected) << Case.Track << " " << Case.Position;
    }
}

// Only what changed goes out, never the position, and a listening client follows it.
TEST_F(MprisTest, ChangesAndSeeksAreSignalled) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    // Has to exist before the first change, since the bus does not repeat signals for late
    // listeners.
    TSignalWatcher Watcher(Bus->Address);
    // Runs alongside the whole test, unlike the clients started through Client, which are waited
    // for until they end.
    QProcess Follow;
    Follow.setProcessEnvironment(ClientEnv());
    Follow.start("playerctl", {"-p", "tunla", "--follow", "status"});
    std::string Followed;
    const auto FollowedHas = [&](const std::string& Text) {
        return WaitFor([&] {
            // Each read empties the process's buffer and a line may arrive in pieces, so the
            // output is gathered in Followed and searched as a whole.
            Followed += Follow.readAllStandardOutput().toStdString();
            return Followed.find(Text) != std::string::npos;
        });
    };
    // Seeing the first status proves that the follower is connected; a change made earlier could
    // pass it by.
    ASSERT_TRUE(FollowedHas("Playing\n")) << Followed;

    // Edits the state and then reports it, as a player would. The service itself must work out
    // what differs from what it last announced.
    const auto Change = [&](auto Edit) {
        Edit(Player.State);
        Service->StateChanged();
    };
    // This change and the next must send nothing: the first alters no field, the second only the
    // position. Neither has an entry in Expected.
    Change([](TMprisState&) {});
    Change([](TMprisState& S) { S.PositionUs += 1'000'000; });
    Change([](TMprisState& S) { S.Status = TMprisState::Paused; });
    Change([](TMprisState& S) {
        S.TrackNumber = 4;
        S.Title = "03 Next";
    });
    Change([](TMprisState& S) { S.Volume = 0.25; });
    // Two properties changed before one StateChanged call must share a single signal.
    Change([](TMprisState& S) {
        S.CanGoNext = false;
        S.CanPlay = false;
    });
    Change([](TMprisState& S) { S.Shuffle = true; });
    Change([](TMprisState& S) { S.Loop = TMprisState::LoopTrack; });
    Change([](TMprisState& S) {
        S.Shuffle = false;
        S.Loop = TMprisState::LoopPlaylist;
    });
    Service->Seeked(42'000'000);

    const std::vector<std::string> Expected = {
        "org.mpris.MediaPlayer2.Player PlaybackStatus=Paused",
        "org.mpris.MediaPlayer2.Player Metadata=03 Next",
        "org.mpris.MediaPlayer2.Player Volume=0.25",
        "org.mpris.MediaPlayer2.Player CanGoNext=false CanPlay=false",
        "org.mpris.MediaPlayer2.Player Shuffle=true",
        "org.mpris.MediaPlayer2.Player LoopStatus=Track",
        "org.mpris.MediaPlayer2.Player LoopStatus=Playlist Shuffle=false",
    };
    EXPECT_TRUE(WaitFor([&] { return Watcher.Changes.size() >= Expected.size(); }));
    // The seek was sent last and the bus keeps the order of one sender's messages. Once it has
    // arrived, any surplus PropertiesChanged would be in the list too, which makes the exact
    // comparison below meaningful.
    EXPECT_TRUE(WaitFor([&] { return !Watcher.Seeks.empty(); }));
    EXPECT_EQ(Watcher.Changes, Expected);
    EXPECT_EQ(Watcher.Seeks, std::vector<qlonglong>{42'000'000});
    EXPECT_TRUE(FollowedHas("Paused\n")) << Followed;
    // With --follow playerctl does not end by itself.
    Follow.kill();
    Follow.waitForFinished(5000);
}

// Where the desktop has no bus, or names one that is gone, the player is simply not offered.
TEST_F(MprisTest, FindsTheBusOnlyWhereTheDesktopHasOne) {
    TTempDir EmptyRuntime;
    const std::string StaleAddress = "unix:path=" + EmptyRuntime.At("gone");
    // A given address is tried first, and the runtime directory's socket serves when there is
    // none. A bare "autolaunch:" counts as having no bus, but in a list separated by semicolons it
    // is passed over and the entry after it is used.
    const struct {
        std::optional<std::string> Address, Runtime;
        bool Registered;
    } Cases[] = {
        {std::nullopt, std::nullopt, false}, {std::nullopt, EmptyRuntime.Path(), false},
        {StaleAddress, std::nullopt, false}, {"autolaunch:", std::nullopt, false},
        {std::nullopt, Bus->Dir(), true},    {"autolaunch:;" + Bus->Address, std::nullopt, true},
    };
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture. It is cleared since it keeps its content if the test is run again in the same
    // process.
    static std::vector<std::string> Messages;
    Messages.clear();
    const QtMessageHandler Old =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& Text) {
            Messages.push_back(Text.toStdString());
        });
    for (const auto& Case : Cases) {
        TEnvVar Address("DBUS_SESSION_BUS_ADDRESS", Case.Address);
        TEnvVar Runtime("XDG_RUNTIME_DIR", Case.Runtime);
        // Declared after the two guards, so it is both built and destroyed while they are in
        // force.
        TMprisService Service(&Player);
        EXPECT_EQ(Service.Registered(), Case.Registered)
            << Case.Address.value_or("-") << " " << Case.Runtime.value_or("-");
        // Both calls must be harmless without a bus as well; any Qt warning they cause ends up in
        // Messages.
        Service.StateChanged();
        Service.Seeked(1);
        if (Case.Registered) {
            // This client is given only the runtime directory and finds the bus on its own. Both
            // cases that register lead to that same bus.
            QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
            Env.remove("DBUS_SESSION_BUS_ADDRESS");
            Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Bus->Dir()));
            EXPECT_EQ(Client("playerctl", {"-p", "tunla", "status"}, Env).Out, "Playing");
        }
    }
    // The handler is global to the process. Only EXPECT checks stand between its installation and
    // this line, because a failed ASSERT would return and leave it in place.
    qInstallMessageHandler(Old);
    EXPECT_EQ(Messages, std::vector<std::string>{});
}

// A call the player cannot take now is the caller's to hear, never an error box.
TEST_F(MprisTest, RefusedCommandsAnswerWithADBusError) {
    const auto Service = MakeService();
    ASSERT_TRUE(Service->Registered());
    TErrorRecorder Errors;
    Player.Busy = true;
    // Returns the whole TRun, as the exit code and the error text matter here and DbusSend keeps
    // only the output.
    const auto Call = [&](const QStringList& Args) {
        return Client("dbus-send",
                      QStringList{"--session", "--print-reply",
                                  "--dest=org.mpris.MediaPlayer2.tunla",
                                  "/org/mpris/MediaPlayer2"} +
                          Args,
                      ClientEnv());
    };
    for (const QStringList& Args :
         {QStringList{"org.mpris.MediaPlayer2.Player.Next"},
          QStringList{"org.mpris.MediaPlayer2.Player.Seek", "int64:5000000"},
          QStringList{"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/tunla/track/3",
                      "int64:1000"}}) {
        const TRun Run = Call(Args);
        EXPECT_NE(Run.Code, 0) << Args.join(' ').toStdString();
        // The text of the exception thrown by the player must reach the caller in the error reply.
        EXPECT_NE(Run.Err.find("The media player is busy"), std::string::npos) << Run.Err;
    }
    Call({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
          "string:Volume", "variant:double:0.5"});
    // Three methods and one property set, all recorded before the player threw. None of them may
    // have raised an error message in the application.
    EXPECT_EQ(Player.Calls.size(), 4u);
    EXPECT_EQ(Errors.Texts, std::vector<QString>{});
    Player.Busy = false;
    // The same service must work normally again after its refusals.
    EXPECT_EQ(Call({"org.mpris.MediaPlayer2.Player.Next"}).Code, 0);
}

// A second player of the session waits for the name, and has it once the first ends.
TEST_F(MprisTest, ASecondServiceTakesTheNameOverWhenTheFirstEnds) {
    auto First = MakeService();
    ASSERT_TRUE(First->Registered());
    auto Second = MakeService();
    EXPECT_FALSE(Second->Registered());
    First.reset();
    // The bus passes the name on only after the first owner is gone, and the second service learns
    // of it by a message, so the event loop has to turn before Registered changes.
    EXPECT_TRUE(WaitFor([&] { return Second->Registered(); }));
    EXPECT_EQ(PlayerctlOut({"status"}), "Playing");
}

// The name is given back with the service, so that the next one made can own it.
TEST_F(MprisTest, OneOwnerOfTheNameAtATime) {
    auto First = MakeService();
    ASSERT_TRUE(First->Registered());
    // The temporary service ends with this statement and takes its claim to the name with it, so
    // it is not next in line when First goes.
    EXPECT_FALSE(MakeService()->Registered());
    First.reset();
    // Needs no waiting, unlike a takeover: the name is already free when this service asks for it.
    EXPECT_TRUE(MakeService()->Registered());
    // That service was a temporary too, so by now nobody owns the name and playerctl has no status
    // to print.
    EXPECT_EQ(PlayerctlOut({"status"}), "");
}

} // namespace

#include "MprisTest.moc"
