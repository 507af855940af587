#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

struct mpv_handle;
struct mpv_render_context;
class QOpenGLContext;
class QWindow;

/// The video player: a libmpv instance of its own, apart from the music's, with the same refusal
/// of mpv.conf's lines that open files, addresses or scripts. It draws the picture through
/// libmpv's render API with OpenGL into a window of its own inside this widget, which fills it,
/// and draws the program's notes (the overlays) over the picture while they show. Where the
/// display has no OpenGL the sound still plays and the widget stays black.
///
/// Everything is told on the user-interface thread: Changed for the file, pausing, the length,
/// the whole seconds played and the volume; Seeked once a seek has landed; Ended when the file has
/// played to its end; Failed for one that cannot be played. A file that a new one replaces, or
/// one stopped, is told of no further.
class TVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TVideoPlayer(QWidget* Parent = nullptr);
    /// Ends playback.
    ~TVideoPlayer() override;

    /// Plays a local file (a path, never read as a URL, a protocol or an option) from
    /// StartSeconds (0 or less: its start), replacing the one playing. libmpv starts at the
    /// first file, on this thread. Throws EPlayerError when the player cannot start or is busy.
    void Play(const std::string& FileName, double StartSeconds = 0);
    /// Ends the file playing.
    void Stop();
    bool HasFile() const { return FHasFile; }
    /// The file last given; empty before one.
    const std::string& FileName() const { return FFileName; }
    bool Paused() const { return FPaused; }
    void SetPaused(bool Value);
    /// Seeks within the file playing, by an offset in seconds.
    void SeekBy(double Seconds);
    /// Whole seconds into the file playing, as last told (-1 before the first).
    int PositionSeconds() const { return FPositionSeconds; }
    /// The position now, asked of the player, in seconds; 0 without a file.
    double Position() const;
    /// The file's length in seconds; 0 while unknown.
    double Duration() const { return FDuration; }
    /// The player's own volume, 0 to VolumeMax() (mpv's volume-max), and its mute switch. Set
    /// before the player starts, they are what it starts with.
    int Volume() const { return FVolume; }
    int VolumeMax() const { return FVolumeMax; }
    bool Muted() const { return FMuted; }
    void SetVolume(int Value);
    void SetMuted(bool Value);

    /// Widgets of the screen that lie over the picture: drawn into each frame while visible.
    void SetOverlays(std::vector<QWidget*> Overlays);
    /// Whether the picture is drawn (OpenGL could be had); known once a file has been given.
    bool ShowsPicture() const { return FRender != nullptr; }
    /// The frames drawn so far (for tests and benchmarks).
    std::uint64_t FramesDrawn() const { return FFrames; }

signals:
    void Changed();
    void Seeked(double Seconds);
    void Ended();
    void Failed(const std::string& FileName);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    Q_INVOKABLE void DrainEvents();
    Q_INVOKABLE void FrameReady();
    void Start();
    /// The picture's window and its OpenGL context with mpv's render context on it; nothing
    /// where OpenGL cannot be had.
    void MakeSurface();
    void Command(const char* const* Args, std::uint64_t Reply = 0);
    void SetProperty(const char* Name, const std::string& Value);
    /// Draws mpv's frame, the overlays on top, and shows it.
    void DrawFrame();
    bool OverlaysShown() const;
    void Finish();

    mpv_handle* FMpv = nullptr;
    mpv_render_context* FRender = nullptr;
    QOpenGLContext* FContext = nullptr;
    QWindow* FSurface = nullptr;
    QWidget* FContainer = nullptr;
    bool FTriedSurface = false;
    std::vector<QPointer<QWidget>> FOverlays;
    // While notes show over a paused picture, frames are drawn at this pace for them alone; and
    // once more after the last one goes, so that it leaves the picture.
    QTimer FOverlayTick;
    bool FOverlaysDrawn = false;

    std::string FFileName;
    std::uint64_t FRequest = 0;      // the last loadfile sent
    std::int64_t FCurrentEntry = -1; // mpv's playlist entry of the file given, once it is known
    bool FHasFile = false;
    bool FPaused = false;
    int FSeeks = 0;        // seeks sent, not yet answered
    bool FSeeking = false; // the last seek answered, its landing awaited
    int FPositionSeconds = -1;
    double FDuration = 0;
    int FVolume = 100;
    int FVolumeMax = 130;
    bool FMuted = false;
    bool FVolumeSet = false, FMuteSet = false; // by the program, not mpv.conf
    int FInFlight = 0;
    std::uint64_t FFrames = 0;
};
