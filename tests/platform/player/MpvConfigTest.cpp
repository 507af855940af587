/*
 * Checks how the text of an mpv.conf becomes player options, from the syntax of single lines up to
 * a song played with the result. The parsing tests hand text straight to ParseMpvConfig, the file
 * test runs FindMpvConfig and LoadMpvConfig on temporary folders, and the player tests write a
 * config file and then build a TMediaPlayer that has to pick it up. Warnings are read from
 * captured stderr, so their wording, line numbers and count are part of what is tested. The
 * folders are swapped in through the XDG environment variables, which must be set before the code
 * that looks for the file runs.
 */
#include "platform/player/MpvConfig.h"

#include "TestSupport.h"
#include "platform/player/MediaPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TOptions = std::vector<std::pair<std::string, std::string>>;

// Keeps order and duplicates, so a comparison also shows which line came first. Only Name and
// Value take part in it.
TOptions Pairs(const std::vector<TMpvOption>& Options) {
    TOptions Result;
    for (const TMpvOption& Option : Options)
        Result.emplace_back(Option.Name, Option.Value);
    return Result;
}

// The options a text gives, and what it warned of.
std::pair<TOptions, std::string> Parse(const std::string& Text) {
    ::testing::internal::CaptureStderr();
    // The path is just the label the warnings must repeat. The text comes from the argument, so
    // nothing has to exist there.
    const TOptions Options = Pairs(ParseMpvConfig(Text, "/etc/xdg/tunla/mpv.conf"));
    return {Options, ::testing::internal::GetCapturedStderr()};
}

// Gives the whole line with its newline, so several results can be joined and compared with
// everything that was captured.
std::string Warning(int Line, const std::string& What) {
    return "tunla: /etc/xdg/tunla/mpv.conf:" + std::to_string(Line) + ": " + What + ", ignored\n";
}

TEST(MpvConfigParse, ReadsMpvsSyntax) {
    const std::string Text = "# a comment\n"                           // 1
                             "\n"                                      // 2
                             "  ao=null  # the output\r\n"             // 3
                             "--volume=37\n"                           // 4
                             "audio-device = \"alsa/hdmi:CARD=PCH\"\n" // 5
                             "volume-max='150' # single quotes\n"      // 6
                             "audio-channels=%6%stereo\n"              // 7
                             "jack-name=%5%a#b c # counted, then #\n"  // 8
                             "mute\n"                                  // 9
                             "no-audio-exclusive\n"                    // 10
                             "replaygain=#nothing\n"                   // 11
                             "[default]\n"                             // 12
                             "gapless-audio=weak\n"                    // 13
                             "[hdmi]\n"                                // 14
                             "volume=90\n"                             // 15
                             "[default] # back at the top\n"           // 16
                             "audio-buffer=0.5\n";                     // 17
    const auto [Options, Warnings] = Parse(Text);
    // Options come in file order. A bare name becomes yes, and a no- prefix is taken off and
    // becomes no. The volume of 90 is missing because it stands under [hdmi], while the settings
    // after each [default] count as top-level ones.
    EXPECT_EQ(Options, (TOptions{{"ao", "null"},
                                 {"volume", "37"},
                                 {"audio-device", "alsa/hdmi:CARD=PCH"},
                                 {"volume-max", "150"},
                                 {"audio-channels", "stereo"},
                                 {"jack-name", "a#b c"},
                                 {"mute", "yes"},
                                 {"audio-exclusive", "no"},
                                 {"replaygain", ""},
                                 {"gapless-audio", "weak"},
                                 {"audio-buffer", "0.5"}}));
    // Equality also proves that the section headers, comments and empty lines warn of nothing.
    EXPECT_EQ(Warnings, Warning(15, "'volume' is in profile [hdmi], and Tunla uses no profiles"));
}

TEST(MpvConfigParse, SkipsLinesItCannotReadAndReadsOn) {
    const std::string Text = "volume=\"37\n"        // 1: unterminated quote
                             "volume=%9%37\n"       // 2: shorter than counted
                             "volume=%x%37\n"       // 3
                             "volume=\"37\" junk\n" // 4
                             "[unclosed\n"          // 5
                             "=37\n"                // 6: no name
                             "vol ume=37\n"         // 7
                             "[hdmi] junk\n"        // 8
                             "mute=yes\n";          // 9
    const auto [Options, Warnings] = Parse(Text);
    EXPECT_EQ(Options, (TOptions{{"mute", "yes"}}));
    std::string Expected;
    for (int Line : {1, 2, 3})
        Expected += Warning(Line, "cannot read the value of 'volume'");
    for (int Line : {4, 5, 6, 7, 8})
        Expected += Warning(Line, "cannot read this line");
    EXPECT_EQ(Warnings, Expected);
}

// Line is one name=value setting without its newline. Each must hold an equals sign, since the
// test cuts the option name there.
struct TLineCase {
    std::string Line;
    bool Allowed;
};

// GoogleTest finds this by argument type and prints the setting itself in failure messages, not
// the raw bytes of the struct.
void PrintTo(const TLineCase& Case, std::ostream* Out) {
    *Out << Case.Line;
}

class MpvConfigLineTest : public ::testing::TestWithParam<TLineCase> {};

// Each line alone: taken as it is, or refused with one warning naming the line and option.
TEST_P(MpvConfigLineTest, AllowsOnlyWhatCannotReachBeyondTheSound) {
    const TLineCase& Case = GetParam();
    const auto [Options, Warnings] = Parse("\n" + Case.Line + "\n");
    // Cuts at the first equals sign, so "af=volume=0.5" gives "af" and not "af=volume".
    const std::string Name = Case.Line.substr(0, Case.Line.find('='));
    if (Case.Allowed) {
        // Must stop the test here, because the next line reads the first element.
        ASSERT_EQ(Options.size(), 1u) << Warnings;
        // Joining the parts again shows that nothing was trimmed or rewritten, such as the
        // trailing comma in "ao=pipewire,alsa,".
        EXPECT_EQ(Options[0].first + "=" + Options[0].second, Case.Line);
        EXPECT_EQ(Warnings, "");
    } else {
        EXPECT_EQ(Options, TOptions{});
        // Only the start and the option name are fixed here; the reason given in between may
        // differ from case to case.
        EXPECT_TRUE(Warnings.starts_with("tunla: /etc/xdg/tunla/mpv.conf:2: ")) << Warnings;
        EXPECT_NE(Warnings.find(Name), std::string::npos) << Warnings;
        EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), '\n'), 1) << Warnings;
    }
}

// Many refused lines sit close to an allowed one to mark the border. A list is refused for one bad
// entry: "null" alone would do, but "null,pcm" does not pass. The filter lines try to hide a
// second filter behind brackets, quotes or counted values, and a counted value is refused even
// around a harmless 0.5. The last argument builds each test name from its line, and GoogleTest
// needs those names to be unique.
INSTANTIATE_TEST_SUITE_P(
    MpvConfig, MpvConfigLineTest,
    ::testing::Values(
        TLineCase{"ao=pulse", true}, TLineCase{"ao=pipewire,alsa,", true},
        TLineCase{"ao=pcm", false}, TLineCase{"ao=null,pcm", false}, TLineCase{"ao=oss", false},
        TLineCase{"ao=alsa:device=file", false}, TLineCase{"ao=help", false},
        TLineCase{"audio-device=auto", true},
        TLineCase{"audio-device=alsa/hdmi:CARD=PCH,DEV=0", true},
        TLineCase{"audio-device=pulse/alsa_output.pci-0000_00_1f.3.hdmi-stereo", true},
        TLineCase{"audio-device=alsa/file:FILE=/tmp/out.raw", false},
        TLineCase{"audio-device=alsa/tee:default,/tmp/out.raw", false},
        TLineCase{"audio-device=alsa/{type file file /tmp/x}", false},
        TLineCase{"audio-device=pcm/out.wav", false}, TLineCase{"audio-device=oss//dev/dsp", false},
        TLineCase{"audio-device=help", false}, TLineCase{"alsa-mixer-device=hw:0", true},
        TLineCase{"alsa-mixer-device=file:/tmp/x", false}, TLineCase{"volume=80", true},
        TLineCase{"replaygain=album", true}, TLineCase{"replaygain-preamp=-3", true},
        TLineCase{"audio-buffer=0.5", true}, TLineCase{"demuxer-max-bytes=50MiB", true},
        TLineCase{"pulse-buffer=100", true}, TLineCase{"jack-port=system", true},
        TLineCase{"af=", true},
        TLineCase{"af=volume=0.5,equalizer=f=1000:t=q:w=1:g=2,lavfi-loudnorm", true},
        TLineCase{"af=@eq:superequalizer=1b=2:2b=3,scaletempo2,format=srate=48000", true},
        TLineCase{"af=pan=[stereo|c0=0.5*c0+0.5*c1|c1=c1]", true},
        TLineCase{"af=lavfi=[amovie=http://127.0.0.1/a.mp3]", false},
        TLineCase{"af=lavfi-amovie=filename=/tmp/a.mp3", false},
        TLineCase{"af=volume=[0.5],amovie=/tmp/a.mp3", false},
        TLineCase{"af=volume=[0.5]],lavfi=[amovie=a]", false},
        TLineCase{"af=volume=\"0.5,lavfi=[amovie=a]\"", false},
        TLineCase{"af=volume=%3%0.5", false}, TLineCase{"af=sofalizer=sofa=/tmp/a.sofa", false},
        TLineCase{"af-add=ladspa=file=/tmp/a.so", false},
        TLineCase{"audio-file=http://127.0.0.1/a.mp3", false},
        TLineCase{"sub-files=/tmp/a.srt", false}, TLineCase{"external-file=/tmp/a.mp3", false},
        TLineCase{"lavfi-complex=amovie=http://127.0.0.1/a.mp3[ao]", false},
        TLineCase{"log-file=/tmp/log", false}, TLineCase{"dump-stats=/tmp/stats", false},
        TLineCase{"stream-record=/tmp/rec", false}, TLineCase{"o=/tmp/out.mkv", false},
        TLineCase{"ab-loop-a=0", false}, TLineCase{"loop-file=inf", false},
        TLineCase{"input-ipc-client=fd://3", false}, TLineCase{"include=/tmp/other.conf", false},
        TLineCase{"config-dir=/tmp", false}, TLineCase{"profile=hdmi", false},
        TLineCase{"ao-pcm-file=/tmp/out.wav", false}, TLineCase{"cache-on-disk=yes", false},
        TLineCase{"pulse-host=tcp:192.0.2.1", false}, TLineCase{"jack-autostart=yes", false},
        TLineCase{"vid=auto", false}, TLineCase{"scripts=/tmp/a.lua", false}),
    [](const auto& Info) { return CaseName(Info.param.Line); });

// Where the file is looked for and what kinds of file are read: what is found in the user's
// folder is the file, even when it cannot be read, and the system's good file never stands in.
TEST(MpvConfigFile, IsTheFirstNameThatExistsAndOnlyASmallRegularFile) {
    // Home plays the user's config folder and System the system-wide one. Their files set
    // different volumes, 37 and 42, so the value that arrives tells which file was read.
    const TTempDir Home, System;
    System.WriteFile("tunla/mpv.conf", "volume=42\n");
    const TEnvVar ConfigHome("XDG_CONFIG_HOME", Home.Path());
    // The relative entry comes first, so the search has to get past it to find the system file.
    const TEnvVar ConfigDirs("XDG_CONFIG_DIRS", "relative:" + System.Path());
    const std::string Name = Home.At("tunla/mpv.conf");
    const QString Target = QString::fromStdString(Name);
    const std::string Good = "volume=37\n";
    // Makes the config name in the user's folder a link that points to To, which need not exist.
    const auto Link = [&](const std::string& To) {
        ASSERT_TRUE(QFile::link(QString::fromStdString(To), Target));
    };
    // Pads the good line with one long comment to exactly Size bytes. For 1048576 that is 10 bytes
    // of setting, 1048565 of # and a newline. Size must be at least 11, or the unsigned
    // subtraction wraps around.
    const auto Sized = [&](std::size_t Size) {
        Home.WriteFile("tunla/mpv.conf", Good + std::string(Size - Good.size() - 1, '#') + "\n");
    };
    // Make puts one kind of thing at the config name, in a folder that has just been emptied.
    // Reading the FIFO would block for want of a writer and reading /dev/zero would never end, so
    // those two must be refused before any such read.
    const struct {
        const char* Situation;
        std::function<void()> Make;
        std::string Volume; // "" for no options
        // Only the middle of the message; the path before it and the ending are added in the
        // comparison.
        std::string Warning;
    } Cases[] = {
        {"none: the system's", [] {}, "42", ""},
        {"a link to a good file", [&] { Link(Home.WriteFile("elsewhere.conf", Good)); }, "37", ""},
        {"exactly 1 MB", [&] { Sized(1 << 20); }, "37", ""},
        {"1 MB and a byte", [&] { Sized((1 << 20) + 1); }, "", "bigger than 1048576 bytes"},
        {"a FIFO", [&] { ASSERT_EQ(QProcess::execute("mkfifo", {Target}), 0); }, "",
         "a FIFO, not a file"},
        {"a folder", [&] { Home.MakeDir("tunla/mpv.conf"); }, "", "a folder, not a file"},
        {"a link to nothing", [&] { Link(Home.At("nothing")); }, "", "a link to nothing"},
        {"a device", [&] { Link("/dev/zero"); }, "", "a device, not a file"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Situation);
        // Clears what the last case left, since a link or FIFO cannot be made over an existing
        // name. The folder is then made again, so the first case has an empty tunla folder, not a
        // missing one.
        QDir(QString::fromStdString(Home.At("tunla"))).removeRecursively();
        Home.MakeDir("tunla");
        Case.Make();
        const auto Found = FindMpvConfig();
        // Holds for the link to nothing too: the name counts as found although it leads nowhere.
        ASSERT_TRUE(Found);
        // A volume of 42 marks the single case where the search may go on to the system's file.
        EXPECT_EQ(*Found, Case.Volume == "42" ? System.At("tunla/mpv.conf") : Name);
        TOptions Set;
        ::testing::internal::CaptureStderr();
        // Stands in for the player. The empty string it returns reports no objection, so a good
        // file must load without a warning.
        LoadMpvConfig(*Found, [&](const std::string& Option, const std::string& Value) {
            Set.emplace_back(Option, Value);
            return std::string();
        });
        const std::string Warnings = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Set, (Case.Volume.empty() ? TOptions{} : TOptions{{"volume", Case.Volume}}));
        EXPECT_EQ(Warnings, Case.Warning.empty()
                                ? ""
                                : "tunla: " + Name + ": " + Case.Warning + ", ignored\n");
    }
}

// A web server on 127.0.0.1 that answers every request with "not found" at once and
// remembers that it came.
class TWebServer {
public:
    // No port is given, so the system picks a free one, which Url then reports.
    TWebServer() {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all are taken until none is
            // left.
            while (QTcpSocket* Socket = FServer.nextPendingConnection()) {
                // Counted on connection, before anything is read, so even a client that sends no
                // request shows up.
                ++Requests;
                Socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                // The close waits until the answer has been written. The socket is deleted only
                // after it has disconnected.
                Socket->disconnectFromHost();
                QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
            }
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FServer.serverPort()); }
    int Requests = 0;

private:
    QTcpServer FServer;
};

// Goes on searching behind the inserted text, so To may contain From: "a.a" with "a" replaced by
// "aa" gives "aa.aa" and ends. From must not be empty, since it would match again and again
// without end.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// The song is made once for all tests here, while the config folder, environment and player are
// new for each test. Members are destroyed in reverse order, so the player goes before the error
// recorder, the environment variables and the folder it was set up with.
class MpvConfigPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SongDir = new TTempDir;
        Song = MakeSong(SongDir->At("short.mp3"), 0.3);
    }
    static void TearDownTestSuite() {
        delete SongDir;
        SongDir = nullptr;
    }

    // Plays the song with Config as Tunla's mpv.conf; the reports it made, and the warnings.
    std::pair<int, std::string> PlayWith(const std::string& Config) {
        // The file must be there before the player is built, and the capture must already run, so
        // that a warning from any later step is caught.
        FConfig.WriteFile("tunla/mpv.conf", Config);
        ::testing::internal::CaptureStderr();
        // When called again, the new player is built first and the old one destroyed after it. The
        // count is reset only then, so nothing the old player reported is left in it.
        Player = std::make_unique<TMediaPlayer>();
        FChanges = 0;
        // Connected before the song is set, or the first change could be missed.
        Player->OnPlayStateChange = TEvent<int, int>(this, &MpvConfigPlayerTest::StateChanged);
        Player->SetFileName(Song);
        // Running out of time is no failure here; it shows in the returned count, which the
        // callers compare with 2.
        WaitFor([&] { return FChanges >= 2; }, 5000);
        // Time for a request or a file that would come late.
        WaitFor([] { return false; }, 300);
        // Read after the extra wait, so a third change would spoil the count as well.
        return {FChanges, ::testing::internal::GetCapturedStderr()};
    }
    void StateChanged(QObject*, int, int) { ++FChanges; }

    static TTempDir* SongDir;
    static std::string Song;
    TTempDir FConfig;
    TEnvVar FConfigHome{"XDG_CONFIG_HOME", FConfig.Path()};
    // Points to a folder that is not created, which keeps the machine's own system-wide config out
    // of the tests.
    TEnvVar FConfigDirs{"XDG_CONFIG_DIRS", FConfig.At("none")};
    TErrorRecorder Errors;
    std::unique_ptr<TMediaPlayer> Player;
    int FChanges = 0;
};

TTempDir* MpvConfigPlayerTest::SongDir = nullptr;
std::string MpvConfigPlayerTest::Song;

// Every line here, given to mpv, fetched from the network, wrote a file, held the song in a
// loop or hung the program. Refused, each is named in a warning, and the song plays to its
// end with no request made and no file written.
TEST_F(MpvConfigPlayerTest, RefusedLinesReachNothingAndTheSongEnds) {
    // The names between percent signs are filled in for each case. A case may hold two lines, and
    // then each of them must be refused.
    const char* Cases[] = {
        "audio-file=%URL%/a.mp3",
        "audio-files=%URL%/a.mp3",
        "sub-file=%URL%/a.srt",
        "sub-files=%URL%/a.srt",
        "external-file=%URL%/a.mp3",
        "external-files=%URL%/a.mp3",
        "lavfi-complex=amovie=%URL%/a.mp3[b];[aid1][b]amix[ao]",
        "af=lavfi=[amovie=%URL%/a.mp3]",
        "log-file=%DIR%/log.txt",
        "dump-stats=%DIR%/stats.txt",
        "stream-record=%DIR%/record.mp3",
        "o=%DIR%/out.mka",
        "ao=pcm\nao-pcm-file=%DIR%/out.wav",
        "audio-device=alsa/file:FILE=%DIR%/out.raw",
        "include=%OTHER%/other.conf",
        "ab-loop-a=0.05\nab-loop-b=0.2",
        "loop-file=inf",
        "input-ipc-client=fd://3",
        "input-ipc-client=fd://8",
    };
    // Shared by all cases and never reset, so one request makes every later case fail too; the
    // first failure is the one to look at.
    TWebServer Server;
    // Kept apart from Dir, which must stay empty. If the included file were read, its log-file
    // line would write into Dir and be seen there.
    const TTempDir Other;
    for (const char* Case : Cases) {
        SCOPED_TRACE(Case);
        const TTempDir Dir;
        Other.WriteFile("other.conf", "log-file=" + Dir.At("included.txt") + "\n");
        const std::string Lines =
            Replaced(Replaced(Replaced(Case, "%URL%", Server.Url()), "%DIR%", Dir.Path()),
                     "%OTHER%", Other.Path());
        const auto [Changes, Warnings] = PlayWith("ao=null\n" + Lines + "\n");
        EXPECT_EQ(Changes, 2) << "the song did not play to its end";
        EXPECT_EQ(Server.Requests, 0);
        EXPECT_EQ(QDir(QString::fromStdString(Dir.Path()))
                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
        // One warning for each line after the first, naming it and its option.
        int Line = 2;
        for (std::size_t Start = 0; Start < Lines.size(); ++Line) {
            // The last line has no newline, so the failed search is cut down to the end of the
            // text.
            const std::size_t End = std::min(Lines.find('\n', Start), Lines.size());
            const std::string Option = Lines.substr(Start, Lines.find('=', Start) - Start);
            EXPECT_NE(
                Warnings.find(FConfig.At("tunla/mpv.conf") + ":" + std::to_string(Line) + ": "),
                std::string::npos)
                << Warnings;
            EXPECT_NE(Warnings.find(Option), std::string::npos) << Warnings;
            Start = End + 1;
        }
        EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), '\n'), Line - 2) << Warnings;
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// What a user may set reaches the player: every option of the allow-list is one this libmpv
// takes, and a value the player itself refuses is warned of.
TEST_F(MpvConfigPlayerTest, AllowedOptionsTakeEffect) {
    // Apart from the last line, everything here must be accepted without a word, including options
    // for outputs that are not in use. An option added to the allow-list belongs here too, before
    // the last line, which must stay the refused one.
    const std::string Config =
        "ao=null\nvolume=37\nvolume-max=150\nreplaygain=album\nreplaygain-preamp=-3\n"
        "replaygain-clip=no\nreplaygain-fallback=-3\naudio-buffer=0.5\ngapless-audio=no\n"
        "audio-pitch-correction=no\naudio-device=auto\naudio-exclusive=yes\n"
        "audio-channels=stereo\naudio-samplerate=48000\naudio-format=s16\naudio-spdif=ac3\n"
        "audio-stream-silence=yes\ncache=yes\ncache-secs=10\ndemuxer-max-bytes=50MiB\n"
        "demuxer-max-back-bytes=1MiB\ndemuxer-readahead-secs=1\nalsa-resample=yes\n"
        "alsa-mixer-device=default\nalsa-mixer-name=Master\nalsa-mixer-index=0\n"
        "alsa-non-interleaved=yes\nalsa-ignore-chmap=yes\nalsa-buffer-time=100000\n"
        "alsa-periods=4\npulse-buffer=100\npulse-latency-hacks=yes\npulse-allow-suspended=yes\n"
        "pipewire-buffer=100\njack-port=system\njack-name=tunla\njack-connect=no\n"
        "jack-std-channel-layout=waveext\nsdl-buflen=0.1\nmute\n"
        "af=volume,equalizer=f=1000:t=q:w=1:g=2,superequalizer=1b=2,bass=g=3,treble=g=2,"
        "lowshelf,highshelf,loudnorm,dynaudnorm,acompressor,alimiter,compand,highpass=f=50,"
        "lowpass,bandpass,pan=[stereo|c0=c0|c1=c1],aresample,aformat,extrastereo,crossfeed,"
        "stereotools,format,scaletempo,scaletempo2,rubberband\n"
        "af=@eq:equalizer=f=1000:t=q:w=1:g=2,lavfi-volume=0.8\n"
        "volume=loud\n";
    const auto [Changes, Warnings] = PlayWith(Config);
    EXPECT_EQ(Changes, 2);
    // The player reports these numbers with six decimals, so 37 comes back as 37.000000. That
    // value also shows that the refused "loud" left the earlier volume in place.
    const std::pair<const char*, std::string> Expected[] = {
        {"volume", "37.000000"},          {"volume-max", "150.000000"},
        {"replaygain", "album"},          {"replaygain-preamp", "-3.000000"},
        {"audio-buffer", "0.500000"},     {"gapless-audio", "no"},
        {"audio-pitch-correction", "no"}, {"mute", "yes"},
    };
    for (const auto& [Name, Value] : Expected)
        EXPECT_EQ(Player->MpvProperty(Name), Value) << Name;
    // Both af lines contain this word, so the check does not depend on how the second one combines
    // with the first.
    EXPECT_NE(Player->MpvProperty("af").find("equalizer"), std::string::npos)
        << Player->MpvProperty("af");
    // The text ends with a newline, so the number of newlines is the number of the last line and
    // follows when options are added.
    const int Last = static_cast<int>(std::count(Config.begin(), Config.end(), '\n'));
    EXPECT_TRUE(Warnings.starts_with("tunla: " + FConfig.At("tunla/mpv.conf") + ":" +
                                     std::to_string(Last) + ": the player refuses 'volume=loud' ("))
        << Warnings;
    // A single warning means that every other line was taken by both the allow-list and the
    // player.
    EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), '\n'), 1) << Warnings;
}

} // namespace
