#pragma once

#include "platform/base/NotifyEvent.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;

/// How loud the files given from now on play, as mpv's ReplayGain options have it for each
/// file. Empty fields leave mpv's own setting (mpv.conf's, or its default).
struct TLoudness {
    std::string ReplayGain; // "no", "track" or "album"
    std::string Preamp;     // decibels, as mpv reads a number
    bool operator==(const TLoudness&) const = default;
};

/// A time or length in seconds as the player reports it, or 0 where it is none the program can
/// hold: not finite, negative, or beyond what whole seconds in an int hold (a damaged header
/// may claim 2^63 x 100 ns). Within it, whole seconds fit an int and microseconds an int64.
double KnownSeconds(double Seconds);

/// The media player control, on libmpv: audio only, one instance for the run. Writing FileName
/// starts that file at once, replacing the one playing. OnPlayStateChange reports 0 -> 2 when a
/// file starts playing and 2 -> 0 when the file now playing has played to its end (never for a
/// file that a new one replaces, never for a stop or an error, never for an earlier file),
/// always on the user-interface thread. OnPlayError reports, there too, a file that cannot be
/// played: refused, or ended by an error (the file playing or the one that followed it).
///
/// The file that follows waits in mpv's own playlist (NextFileName), so the sound runs on from
/// one song into the next. When the playing file ends, the next one starts by itself, and the
/// 2 -> 0 report decides: a FileName written during it that names that next file adopts it as
/// it plays; any other file replaces it; no file at all stops it.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int psStopped = 0;
    static constexpr int psPlaying = 2;

    /// An idle player; libmpv is loaded and started on a thread of its own once the screen
    /// holding the player has been drawn and the user has pressed nothing for a moment, or
    /// here at the first file given, whichever comes first. The audio output and device come from
    /// an mpv-syntax file of the program's own, the first that exists of
    /// $XDG_CONFIG_HOME/tunla/mpv.conf (by default
    /// ~/.config/tunla/mpv.conf) and tunla/mpv.conf in each of $XDG_CONFIG_DIRS (by default
    /// /etc/xdg), e.g. "audio-device=alsa/hdmi:CARD=PCH,DEV=0" or "ao=pulse". Only the sound
    /// options that MpvConfig allows are taken from it; it cannot turn on video, windows,
    /// scripts or network helpers.
    explicit TMediaPlayer(QWidget* Parent = nullptr);
    /// Ends playback.
    ~TMediaPlayer() override;

    /// Starts libmpv now if it has not started yet, waiting for a start already under way. Sets
    /// LC_NUMERIC to "C". Throws EPlayerError when libmpv cannot be loaded or started.
    Q_INVOKABLE void Start();
    /// Starts libmpv on a thread of its own, so the user-interface thread goes on meanwhile.
    Q_INVOKABLE void StartInBackground();
    bool Started() const { return FMpv != nullptr; }

    /// Where a song given by name is when it is no local file: the address of its stream, or
    /// nothing for the local file of that path. The program's library answers it; an address is
    /// opened only when it comes from here, and only an http:// or https:// one.
    using TStreamLocator = std::function<std::optional<std::string>(const std::string& Name)>;
    void SetStreamLocator(TStreamLocator Locator) { FLocate = std::move(Locator); }

    /// Plays a local file (a path, never read as a URL, a protocol or an option), or the stream
    /// the locator gives for that name, from StartSeconds on (0, a negative or an unknown time:
    /// from its start), paused at once when StartPaused. Throws EPlayerError when the player
    /// cannot start or refuses it.
    void SetFileName(const std::string& FileName, double StartSeconds = 0,
                     bool StartPaused = false);
    /// The file that follows the one playing when it ends by itself; empty for none. mpv's
    /// playlist follows it one command at a time, ending at the file asked for last. Throws
    /// EPlayerError when the player refuses it.
    void SetNextFileName(const std::string& FileName);
    /// The file asked to follow, whether or not mpv's playlist holds it yet.
    const std::string& NextFileName() const { return FNext; }
    /// The loudness of each file loaded or queued from now on, given with it, so that it holds
    /// from the file's first sample to its last and a change never lands within a song. A file
    /// waiting to follow is queued again with it.
    void SetLoudness(const TLoudness& Loudness);
    const TLoudness& Loudness() const { return FLoudness; }

    int PlayState() const { return FState; }
    /// Whether a file is current: loading, playing or paused.
    bool HasFile() const { return FHasFile; }
    bool Paused() const { return FPaused; }
    /// Whether the current file's own sound has reached the output (paused or not): never for
    /// a file that holds no audio, which fails instead, and not for one still opening, nor one
    /// that began from the queue while the sound of the file before it still plays out.
    bool Sounding() const { return FSounding; }
    /// Pauses or resumes the file playing; nothing without one.
    void SetPaused(bool Value);
    /// Ends the file playing now; nothing follows and no end is reported.
    void Stop();
    /// Seeks within the file playing, by an offset or to a position, in seconds.
    void SeekBy(double Seconds);
    void SeekTo(double Seconds);
    /// Whole seconds into the file playing, as last observed (-1 before the first).
    int PositionSeconds() const { return FPositionSeconds; }
    /// The position now, read from the player, in seconds; 0 without a file or beyond
    /// KnownSeconds.
    double Position() const;
    /// The position now, in seconds, worked out from what mpv last told without asking it, so
    /// that it never waits on mpv; 0 without a file.
    double EstimatedPosition() const;
    /// The length of the file playing, in seconds; 0 while unknown, never beyond KnownSeconds.
    double Duration() const { return FDuration; }
    /// The player's own volume, 0 to VolumeMax() (mpv's volume-max, which mpv.conf may set:
    /// 130 by default, 100 is the file's own level), and its mute switch.
    int Volume() const { return FVolume; }
    int VolumeMax() const { return FVolumeMax; }
    /// Clamped to 0 .. VolumeMax(); nothing before the player has started.
    void SetVolume(int Value);
    /// A share of the volume to play at, 0 .. 1, for a fade out: Volume() stays the level set,
    /// and 1 plays at that level again.
    void SetFade(double Level);
    double Fade() const { return FFade; }
    bool Muted() const { return FMuted; }
    void SetMuted(bool Value);

    /// The file last given, as given, and how many files have been given so far (a file taken
    /// from the queue counts as given); how many of them were loaded anew.
    const std::string& FileName() const { return FFileName; }
    /// mpv's playlist entry of the file now playing; -1 for none or not yet known.
    std::int64_t CurrentEntry() const { return FCurrentEntry; }
    std::uint64_t FileCount() const { return FGiven; }
    std::uint64_t LoadCount() const { return FRequest; }
    /// One of mpv's properties as text, empty when it has none; for diagnostics. Throws nothing.
    std::string MpvProperty(const char* Name) const;
    /// libmpv's handle once started, null before; for benchmarks that watch the same player.
    mpv_handle* MpvHandle() const { return FMpv; }

    TEvent<int, int> OnPlayStateChange;
    /// The file, as given, that the player could not play; its state is stopped by then.
    TEvent<const std::string&> OnPlayError;

signals:
    /// The file, the play state, pausing, the length, the whole seconds played or the volume
    /// changed.
    void Changed();
    /// The position jumped to Seconds (a seek).
    void Seeked(double Seconds);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    Q_INVOKABLE void DrainEvents();
    void StartWhenIdle();
    Q_INVOKABLE void BackgroundStartDone();
    void Adopt(mpv_handle* Handle);
    void ChangeState(int NewState);
    void Command(const char* const* Args, std::uint64_t ReplyId = 0, bool Limited = true);
    void LoadReplacing(const std::string& Path, double StartSeconds, bool StartPaused, bool LeadIn);
    /// What mpv opens for a name: its local path, or its stream's address (Stream set).
    std::string Target(const std::string& Name, bool& Stream) const;
    /// Streams are opened ahead while the song before them plays: a server that takes a moment
    /// to answer would otherwise break the album there.
    void ReadAhead(bool Stream);
    /// loadfile with per-file options, replying to ReplyId.
    void LoadFile(const std::string& Path, const char* Flags,
                  std::vector<std::pair<std::string, std::string>> Options, std::uint64_t ReplyId,
                  bool Limited);
    /// The options of FLoudness, added to Options.
    void AddLoudness(std::vector<std::pair<std::string, std::string>>& Options) const;
    /// The volume heard, FVolume at FFade, to mpv.
    void SendVolume(bool Limited);
    void SendStop();
    void QueueReset();
    void QueueReplied(std::int64_t Entry);
    void Reconcile();
    void SetProperty(const char* Name, const std::string& Value);
    void Seek(double Seconds, bool Absolute);
    void SendPendingSeek();
    void SetPositionBase(double Seconds);
    void NotePaused(bool Paused);
    void EndCurrent();
    void ReportError();

    /// A file in mpv's playlist behind the current one, and its entry there (-1: refused).
    struct TQueued {
        std::string Name;
        std::int64_t Entry = -1;
        TLoudness Loudness;
    };
    enum TQueueCommand { qcNone, qcClear, qcAppend };

    mpv_handle* FMpv = nullptr;
    std::future<mpv_handle*> FStarting;
    TStreamLocator FLocate;
    std::optional<bool> FReadingAhead; // as last told to mpv
    QTimer FIdleStart;
    std::int64_t FCurrentEntry = -1; // mpv's playlist entry id of the file now playing
    std::int64_t FLoadingEntry = -1; // the entry of mpv's last start-file event
    std::int64_t FLoadedEntry = -1;  // the entry of mpv's last file-loaded event
    std::int64_t FStartedEntry = -1; // the loaded entry at mpv's last playback start
    std::uint64_t FRequest = 0;      // the last loadfile sent that replaces
    std::uint64_t FGiven = 0;
    std::string FFileName;
    std::string FNext; // asked to follow the current file
    // mpv's playlist behind the current file, as the replies have told: FQueued, or nothing, or
    // unknown (a queue command that may have run after a replace or stop sent later).
    std::optional<TQueued> FQueued;
    bool FQueueUnknown = false;
    // Asynchronous commands may run in any order, so the queue changes one command at a time,
    // and only once every replace and stop sent has been answered.
    TQueueCommand FQueueCommand = qcNone;
    std::string FAppending; // the file of the append under way
    TLoudness FAppendingLoudness;
    TLoudness FLoudness;
    bool FQueueStale = false; // a replace or stop went out after the queue command under way
    int FResetsInFlight = 0;  // replaces and stops sent, not yet answered
    std::optional<TQueued> FFollowing; // started by itself; the end report decides its fate
    bool FHasFile = false;
    bool FPaused = false;
    bool FMuted = false;
    bool FSeekPending = false;
    bool FRunning = false;  // mpv has started the current file: its position runs
    bool FSounding = false; // and its own sound has reached the output
    bool FLeadIn = false;   // the current file begins with the lead-in, which a seek would misplace
    int FState = psStopped;
    int FPositionSeconds = -1;
    double FDuration = 0;
    double FStartSeconds = 0; // where the current file was asked to begin
    int FVolume = 100;
    double FFade = 1;     // the share of FVolume heard, below 1 while a fade plays
    int FVolumeMax = 130; // mpv's own default, until it tells
    int FInFlight = 0;    // commands sent whose reply has not been drained yet
    int FVolumeSets = 0;  // changes of the volume (a fade's too) or the mute sent, not yet answered
    // One seek at a time: those asked for meanwhile add up here and go when it is answered.
    bool FSeekInFlight = false;
    std::optional<std::pair<bool, double>> FPendingSeek; // absolute?, target or offset
    // The position mpv last told, and when: the base of EstimatedPosition.
    double FBaseSeconds = 0;
    std::chrono::steady_clock::time_point FBaseTime;
};
