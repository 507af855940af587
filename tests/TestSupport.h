#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// A folder that exists for one test and is removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir();
    const std::string& Path() const { return FPath; }
    /// Path() + "/" + Relative.
    std::string At(const std::string& Relative) const;
    /// Makes a folder (and its parents) below Path(); returns its full path.
    std::string MakeDir(const std::string& Relative) const;
    /// Writes a file below Path(), making its folder; returns its full path.
    std::string WriteFile(const std::string& Relative, const std::string& Bytes = {}) const;

private:
    QTemporaryDir FDir;
    std::string FPath;
};

/// Sets (or, with nullopt, unsets) an environment variable while it lives, then puts the old
/// value back.
class TEnvVar {
public:
    TEnvVar(const char* Name, const std::optional<std::string>& Value);
    ~TEnvVar();
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

/// Records what the standard error box would show, while it lives.
class TErrorRecorder {
public:
    TErrorRecorder();
    ~TErrorRecorder();
    std::vector<QString> Titles;
    std::vector<QString> Texts;
};

/// GreyManyScans is progressive grey with each AC coefficient in a scan of its own (64 scans);
/// Restart is baseline with a restart marker after each row of blocks.
enum class TJpegKind {
    Baseline,
    Progressive,
    Arithmetic,
    Grey,
    Cmyk,
    AdobeCmyk,
    Ycck,
    GreyManyScans,
    Restart
};

/// Writes a JPEG of one colour. Cmyk stores plain CMYK without an Adobe marker; AdobeCmyk and
/// Ycck store inverted values with one, as Adobe's programs do.
void WriteJpeg(const std::string& Path, int Width, int Height, QRgb Color,
               TJpegKind Kind = TJpegKind::Baseline, int Quality = 90);
/// A JPEG's bytes, as WriteJpeg writes them.
std::string JpegBytes(int Width, int Height, QRgb Color, TJpegKind Kind = TJpegKind::Baseline,
                      int Quality = 90);
/// A JPEG's bytes with each pixel's colour from Pixel(X, Y).
std::string JpegBytes(int Width, int Height, const std::function<QRgb(int X, int Y)>& Pixel,
                      TJpegKind Kind = TJpegKind::Baseline, int Quality = 90);

/// Jpeg with an EXIF segment (made by libexif) after its start marker, whose orientation tag
/// holds Orientation, in big-endian (Motorola) or little-endian (Intel) byte order.
std::string WithExifOrientation(const std::string& Jpeg, int Orientation, bool BigEndian = true);

/// Makes a song with ffmpeg: a sine tone of Seconds, its format from the name's extension
/// (".mp3", ".wma", ".flac", ".ogg", ".oga", ".opus", ".m4a", any case; MP3 for any other).
/// With a Title, its tag says so. Returns its full path.
std::string MakeSong(const std::string& Path, double Seconds, const std::string& Title = {});

/// Makes a video with ffmpeg: Seconds of one colour at a few frames a second, Size pixels, with a
/// sine tone as its sound; H.264 in the container the name's extension asks for (".mp4", ".mkv",
/// ".mov", ".m4v", ".avi"), VP8 for ".webm". Returns Path.
std::string MakeVideo(const std::string& Path, double Seconds, QRgb Colour = 0xFF3060C0,
                      int Width = 160, int Height = 120);

/// Makes a song file that the player opens but that holds no audio, its kind from the name's
/// extension: ".flac", a FLAC header whose stream information is damaged; ".m4a", an MP4 whose
/// media data box is empty; any other, the 78-byte header of a WAV file with no samples.
/// Returns Path.
std::string MakeSilentSong(const std::string& Path);

/// A picture file to put in a song, and whether it is marked as the front cover.
struct TSongPicture {
    std::string File;
    bool Front;
};
/// Makes a song as MakeSong does, of 0.3 seconds, with Pictures inside in order (".mp3",
/// ".flac", ".m4a", ".wma", ".ogg", ".opus"). Returns Path.
std::string MakeSongWithPictures(const std::string& Path,
                                 const std::vector<TSongPicture>& Pictures);

/// Spins the event loop until Done() or the timeout (ms) passes; returns Done().
template <class F> bool WaitFor(F Done, int TimeoutMs = 5000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
template <class F> bool WaitFor(F Done, int TimeoutMs) {
    QElapsedTimer Timer;
    Timer.start();
    while (!Done()) {
        if (Timer.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

/// Waits until Screen is the active window. (QTest::qWaitForWindowActive counts a screen as
/// active while its transient parent, the main window, has the focus.)
class QWidget;
bool WaitActive(QWidget* Screen, int TimeoutMs = 5000);

/// Presses and releases a key as a person does: it goes to the widget with the focus, or to
/// the active screen when none has it. Throws std::runtime_error when there is neither.
void Press(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
/// The same as plain key events, for the play keys, which QTest has no text for; the release
/// goes to where the press moved the focus.
void PressKey(int Key);

/// Clicks the left button at Point of Widget as a person does, through the window it is on, so
/// that whatever the press and the release bring follows (the focus among them); Double makes
/// it a double click.
class QPoint;
void Click(QWidget* Widget, QPoint Point, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
           bool Double = false);
/// Where to click a list's line Row, in its viewport; past the last line, the empty space
/// below it.
class QAbstractItemView;
QPoint LinePoint(const QAbstractItemView* List, int Row);

/// From the main menu: MUSIC, the first artist and its first tile, each screen active before
/// the next key; false when one does not become active.
bool WalkToTheFirstAlbum();

/// The program's four screens, made as the program makes them at start-up, with settings of
/// the test's own: MusicRoot names the music root, and the player plays to mpv's null output.
/// The main screen is shown and active. Everything is destroyed with the object.
class TScreens {
public:
    explicit TScreens(const std::string& MusicRoot);
    /// The same with a settings file of the caller's own text, or none at all, the player's
    /// mpv.conf, and the folder of the state kept for a resume (by default one of its own, so
    /// that nothing of another test is resumed).
    explicit TScreens(const std::optional<std::string>& Settings,
                      const std::string& MpvConf = "ao=null\n", const std::string& StateHome = {});
    ~TScreens();
    TScreens(const TScreens&) = delete;
    TScreens& operator=(const TScreens&) = delete;

private:
    TTempDir FConfig;
    QByteArray FOldDirs, FOldHome, FOldState;
};

/// The settings file that names MusicRoot.
std::string SettingsFor(const std::string& MusicRoot);

/// A case's description as a test name (letters, digits and '_'), so that ctest lists the
/// case by what it is rather than by the bytes of its parameter.
std::string CaseName(const std::string& Description);

/// A folder passed through the test file system, tunla-slowfs (built beside the test program),
/// as a file server that waits, hangs or fails, while the object lives. Where FUSE cannot be
/// mounted, Mounted() is false and SkipReason() says why.
class QProcess;
class TSlowShare {
public:
    explicit TSlowShare(const std::string& Source);
    /// The share answers again first, so that nothing stays held in the kernel.
    ~TSlowShare();
    TSlowShare(const TSlowShare&) = delete;
    TSlowShare& operator=(const TSlowShare&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& SkipReason() const { return FSkipReason; }
    /// The mount point: Source as the share gives it.
    const std::string& Path() const { return FMount; }
    /// From the next request on: a number of milliseconds to wait before each look-up,
    /// listing and open; "hang" (reads too); "EIO", "ENOTCONN" or "ESTALE" for every request.
    void Control(const std::string& Word) const;
    /// The requests the share has seen so far.
    long Requests() const;

private:
    TTempDir FDir;
    std::string FMount;
    QProcess* FProcess = nullptr;
    bool FMounted = false;
    std::string FSkipReason;
};

/// The contrast of two colours as the web's accessibility guidelines reckon it, 1 to 21.
double ContrastRatio(QRgb A, QRgb B);
/// The contrast a part of a picture shows at its worst: its brightest pixel against the
/// brightest pixel of its Background part (where no text lies).
double WorstContrast(const QImage& Picture, const QRect& Text, const QRect& Background);

/// Settings for a player made outside TScreens: mpv's null output, in a config folder of
/// its own (XDG_CONFIG_HOME), while the object lives.
class TNullAudio {
public:
    TNullAudio();
    ~TNullAudio();

private:
    TTempDir FConfig;
    QByteArray FOldHome;
};

/// The tests' own hostile Subsonic server (tunla-hostile-server.py, beside the test program) on
/// a free port of 127.0.0.1, while the object lives: a small library that behaves, and every way
/// of going wrong, each under an address of its own (Url("ok"), Url("big"), ...; the script
/// names them all). Its user is HostileUser with HostilePassword, or the key HostileApiKey.
class THostileServer {
public:
    static constexpr const char* HostileUser = "tester";
    static constexpr const char* HostilePassword = "pa ss+w&rd";
    static constexpr const char* HostileApiKey = "the-key";
    /// Song: what the songs stream; Cover: what the covers are (both may be left empty where
    /// no test asks for them). With Tls, it speaks https with a certificate made for it alone,
    /// which no store vouches for.
    explicit THostileServer(const std::string& Song = {}, const std::string& Cover = {},
                            bool Tls = false);
    ~THostileServer();
    THostileServer(const THostileServer&) = delete;
    THostileServer& operator=(const THostileServer&) = delete;

    bool Started() const { return FPort > 0; }
    /// The server's address for one of its ways of answering.
    std::string Url(const std::string& Mode) const;
    /// The path and query of every request it has had, in order.
    std::vector<std::string> Requests() const;

private:
    TTempDir FDir;
    QProcess* FProcess = nullptr;
    int FPort = 0;
    bool FTls;
};

/// Debian's supysonic (with waitress) serving Music on a free port of 127.0.0.1, its database
/// and caches in a folder of its own, while the object lives; user SupysonicUser with
/// SupysonicPassword. Where it is missing or does not start, Started() is false and
/// SkipReason() says why.
class TSupysonic {
public:
    static constexpr const char* SupysonicUser = "alice";
    static constexpr const char* SupysonicPassword = "s\xC3\xA9"
                                                     "cret & co";
    explicit TSupysonic(const std::string& Music);
    ~TSupysonic();
    TSupysonic(const TSupysonic&) = delete;
    TSupysonic& operator=(const TSupysonic&) = delete;

    bool Started() const { return FStarted; }
    const std::string& SkipReason() const { return FSkipReason; }
    std::string Url() const;
    /// Scans the music folder again, as its owner does after adding to it.
    void Rescan() const;

private:
    bool Cli(const QStringList& Arguments) const;

    TTempDir FDir;
    std::string FMusic;
    QProcess* FProcess = nullptr;
    int FPort = 0;
    bool FStarted = false;
    std::string FSkipReason;
};

/// The settings file that names a music server, with lines of the caller's own after it.
std::string ServerSettingsFor(const std::string& Url, const std::string& User,
                              const std::string& Password, const std::string& More = {});
