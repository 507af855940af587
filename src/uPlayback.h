#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/player/MediaPlayer.h"
#include "platform/player/Mpris.h"
#include "platform/player/VideoPlayer.h"
#include "platform/system/StateFile.h"
#include "platform/toolkit/Keys.h"
#include "tunlaNowPlaying.h"
#include "uFollowing.h"
#include "uMusicLib.h"
#include "uPlayOrder.h"
#include "uResumeState.h"
#include "uSleepTimer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What playback asks of the screens; the main screen answers for all of them.
class TPlaybackScreens {
public:
    virtual ~TPlaybackScreens() = default;
    /// What plays, on every screen.
    virtual void NowPlayingChanged(const TNowPlaying& Now) = 0;
    /// A note for a moment, on every screen; with the mark of a song that cannot be played.
    virtual void PlayNoteChanged(const QString& Note, bool Unplayable) = 0;
    /// The player's volume, for a moment over the screen on view.
    virtual void VolumeChanged(int Volume, int Max, bool Muted) = 0;
    /// The album screen marks a song it could not play; false when no song is left to try.
    virtual bool SongFailed(const std::string& FileName) = 0;
    /// The album screen plays the song before the playing one; false when there is none.
    virtual bool PlayPrevious() = 0;
    /// The play modes changed: the album screen queues what now follows.
    virtual void QueueFollowing() = 0;
    /// Whether Next would play a song now: the album screen's, whatever the sleep key keeps
    /// from following by itself.
    virtual bool NextPlays() = 0;
    /// Opens the album screen on the album and song of a resume, over the screen on view, and
    /// plays the song from the position; false when the library no longer has them.
    virtual bool Resume(const TResumeState& State) = 0;
};

/// How loud the songs play: as they are, or as their ReplayGain tags say. Auto takes the album's
/// gain while an album plays in its order and each song's own with shuffle.
enum class TReplayGain { Off, Track, Album, Auto };
/// "Off", "Track", "Album" or "Auto", in any letter case; nothing for any other text.
std::optional<TReplayGain> ParseReplayGain(std::string_view Text);
/// A number of decibels as mpv takes it ("-3", "+2.5", "6 dB"), in mpv's range of -150 to 150,
/// written back in the form mpv reads; nothing for any other text.
std::optional<std::string> ParsePreamp(std::string_view Text);

/// What the settings file says of what plays.
struct TPlaySettings {
    TAfterAlbum AfterAlbum = TAfterAlbum::Stop;
    TReplayGain ReplayGain = TReplayGain::Off;
    /// Decibels as mpv reads them; empty: mpv's own (0 unless mpv.conf says otherwise).
    std::string Preamp;
};

/// Playback, between the screens and the player the main screen hosts: the play keys, the
/// volume, what plays now, the play order's modes, the desktop's media-player interface and what
/// is kept for a resume after a restart. The player tells of a song's end only through the one
/// track-finished slot.
class TPlayback : public QObject, public TMprisHandler {
    Q_OBJECT
public:
    explicit TPlayback(QObject* Parent = nullptr);
    ~TPlayback() override;

    /// Once, before anything plays: the player, and the screens it shows on.
    void SetPlayer(TMediaPlayer* Player, TPlaybackScreens* Screens);
    /// The library the songs' names and covers come from; null before there is one.
    void SetLibrary(TMusicLibrary* Library);
    TMediaPlayer* Player() const { return FPlayer; }

    /// Starts playing a song file at once, cutting off the one playing, from Start seconds.
    /// Whatever waited to be resumed is replaced. Throws EPlayerError.
    void PlayFile(const std::string& FileName, double Start = 0);
    /// The file that follows the one playing if it ends by itself, waiting in the player so that
    /// the sound runs on without a break; empty for none. Where it begins another album (or a
    /// repeat's new round), NextText says so ("Next: Artist — Album"), which the strips show
    /// near the song's end for as long as that file waits. Throws EPlayerError.
    void QueueNextFile(const std::string& FileName, const std::string& NextText = {});
    /// The song file playing or paused; empty when none is.
    const std::string& PlayingFile() const;
    /// What plays; while nothing has played since the start, what waits to be resumed, paused.
    TNowPlaying NowPlaying() const;
    /// The order of the album screen's songs, with the play modes.
    TPlayOrder& Order() { return FOrder; }
    const TPlayOrder& Order() const { return FOrder; }
    void SetShuffle(bool On);
    void SetRepeat(TRepeat Mode);
    void SetPlaySettings(const TPlaySettings& Settings) { FSettings = Settings; }
    const TPlaySettings& PlaySettings() const { return FSettings; }
    /// The loudness a song loaded now plays at: the setting, with Auto as the modes have it.
    TLoudness LoudnessNow() const;

    /// The sleep key's setting, and its clock (the monotonic one unless a test gives its own).
    TSleep Sleep() const { return FSleep.Mode(); }
    void SetSleepClock(TSleepTimer::TClock Clock);
    /// Acts on the sleep timer's minutes as its clock says now: fades, or stops at their end.
    /// Runs by itself whenever something changes; tests that move the clock call it.
    void SleepTick();

    /// The remote's play keys, from any screen: pause or resume (or resume what was playing
    /// before the restart), stop (nothing follows, no end is reported), next (what the song's
    /// end would do now), previous (the song's start after its first 3 s, else the song before),
    /// 10 s forward or back, volume, shuffle on or off, repeat none -> album -> one, sleep (after
    /// this song -> after this album -> 15, 30, 60, 90 minutes -> off).
    void MediaKeyPress(QObject* Sender, TMediaKey Key);
    /// The relay: a change from playing (2) to stopped (0) invokes OnTrackFinished.
    void PlayerPlayStateChange(QObject* Sender, int OldState, int NewState);
    /// A file the player cannot play: a note on the screens, a mark on its row, and the
    /// track-finished slot invoked as Next would, unless no song is left to try.
    void PlayerPlayError(QObject* Sender, const std::string& FileName);

    /// Reads what can be resumed from the state file at Path (empty: none is kept); a file that
    /// cannot be used is a warning on standard error and is replaced at the next write. Whether
    /// its song is still there is learnt on a worker: where the music folder's server takes
    /// longer than ResumeGraceMs, the resume is offered once it has answered.
    void LoadState(const std::string& Path);
    /// Writes the state now and waits until it is on disk (at exit), for at most
    /// TStateWriter::EndBound: a write that a file server holds is left behind.
    void SaveState();
    /// What waits to be resumed; nothing once a song has been played or Stop pressed.
    const std::optional<TResumeState>& PendingResume() const { return FResume; }

    /// Plays a video on the video screen's player, from where it was left the last time (unless
    /// that was within VideoEndSeconds of its end); an album that plays stops. While the video
    /// is current the play keys and the desktop's media controls act on it. Throws EPlayerError.
    void PlayVideo(TVideoPlayer* Video, const std::string& FileName);
    /// Stops the video; where it was left is kept for the next time.
    void StopVideo();
    /// Whether a video is current: playing or paused.
    bool VideoPlaying() const { return FVideo && FVideo->HasFile(); }
    /// Where a video would start now: where it was left, or 0.
    double VideoStart(const std::string& FileName) const;
    /// A video left this close to its end starts from its beginning next time.
    static constexpr double VideoEndSeconds = 10;
    /// The videos whose place is kept, the one left longest ago going first.
    static constexpr std::size_t KeptVideos = 50;

    /// The track-finished slot: one target or none; each assignment replaces the one before.
    /// The sender is the player at a song's own end, the playback itself for Next and for a
    /// file that cannot be played.
    TNotifyEvent OnTrackFinished;

    TMprisService* GetMpris() const { return FMpris.get(); }
    /// The cover file of a song's album, as a full path; empty for none.
    const std::string& CoverFileOf(const std::string& SongFile) const;

    // The desktop's media-player interface does what the play keys do.
    TMprisState MprisState() const override;
    std::int64_t MprisPositionUs() const override;
    void MprisPlayPause() override;
    void MprisPlay() override;
    void MprisPause() override;
    void MprisStop() override;
    void MprisNext() override;
    void MprisPrevious() override;
    void MprisSeek(std::int64_t OffsetUs) override;
    void MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) override;
    void MprisSetVolume(double Volume) override;
    void MprisSetShuffle(bool On) override;
    void MprisSetLoopStatus(TMprisState::TLoop Loop) override;

private:
    /// What plays now, as the desktop would be told it.
    TMprisState TrackState() const;
    /// A song is current that has not sounded yet.
    bool Opening() const;
    void PlayerChanged();
    /// Tells the library's source of a song heard for half its length or 4 minutes, or Ended.
    void TellPlayed(bool Ended);
    /// The desktop's media controls learn of a change once this turn of the loop is done.
    void PostMprisUpdate();
    void VideoChanged();
    /// A play key while a video is current; false for one that acts as it does on songs.
    bool VideoKeyPress(TMediaKey Key);
    /// The videos' places, the one playing's as it is now.
    std::vector<TVideoPosition> VideoPositions() const;
    /// Keeps where a video was left (drops it when that was near its end or at its end).
    void KeepVideoPosition(const std::string& FileName, double Position, double Duration);
    /// The state of the music alone.
    TResumeState MusicState() const;
    void ChangeVolume(int Delta, bool ToggleMute);
    void Resume();
    void ModesChanged();
    void SleepChanged();
    void ScheduleSleep();
    /// A song's names as the library has them (a disc's song says its disc), and as shown.
    struct TNames {
        std::string FileName;
        TSongNames Names;
        QString Artist, Title;
    };
    const TNames& NamesOf(const std::string& FileName) const;
    /// How long a change of what plays waits for the album's cover file to be looked up.
    static constexpr int ArtGraceMs = 100;
    /// The cover file of an album, as a full path; empty for none, and until its look-up ends.
    /// With embedded covers, an album without a cover file has the picture inside its first song
    /// handed out as a file of the program's own.
    const std::string& ArtFileOf(const std::string& AlbumPath) const;
    /// Hands out the picture inside an album's first song, on a worker.
    void HandOutArt(const std::string& Song);
    /// The start of the names of the pictures this program hands out.
    static std::string ArtPrefix();
    /// Removes every picture this program handed out but Keep.
    static void RemoveArtFiles(const std::string& Keep);
    /// How long the start waits to learn whether the song of a resume is still there.
    static constexpr int ResumeGraceMs = 100;
    /// Whether a resume read from the state file names a song of this library (by its path
    /// alone: whether it is there is asked of the file system apart).
    bool Resumable(const TResumeState& State) const;
    TResumeState CurrentState() const;
    /// Hands the state to the writer when it differs from the last written; Soon lets a
    /// position that moved only as a song plays wait up to 5 s, and then go to the positions file.
    void WriteState(bool Soon = false);

    TMediaPlayer* FPlayer = nullptr;
    TPlaybackScreens* FScreens = nullptr;
    TMusicLibrary* FLibrary = nullptr;
    TPlayOrder FOrder;
    std::unique_ptr<TMprisService> FMpris;
    std::optional<TResumeState> FResume;
    std::unique_ptr<TStateWriter> FWriter;
    TResumeState FWritten;                 // the state last handed to the writer
    std::int64_t FWrittenAt = 0;           // when, in ms of the monotonic clock
    bool FWrittenSynced = true;            // to the state file, not to the positions file
    std::uint64_t FStamp = 0;              // the state file's writing, as last handed over
    mutable std::optional<TNames> FNames;  // of the song last asked about: asked once a second
    mutable std::string FArtFor, FArtFile; // the cover of the album last asked about
    mutable std::uint64_t FArtTicket = 0;  // its look-up, while it runs
    mutable bool FArtLate = false;         // the look-up outlasted ArtGraceMs
    mutable std::uint64_t FArtCount = 0;   // pictures handed out so far, for their names
    std::uint64_t FResumeTicket = 0; // the look-up of the song of the state file, while it runs
    std::uint64_t FPlayedTicket = 0; // the telling of a song heard, while it runs
    std::uint64_t FPlayedFile = 0;   // the player's file count of the song last looked at
    bool FPlayedTold = false;        // whether it has been told as heard
    std::vector<std::pair<int, bool>> FVolumeKeys; // pressed before the player ran
    TPlaySettings FSettings;
    std::string FNextFor, FNextText; // the file queued last, and what it begins
    bool FNextPosted = false;
    TSleepTimer FSleep;
    QTimer FSleepTimer;
    std::string FSleepMark; // as last shown
    bool FMprisUpdatePosted = false;
    QPointer<TVideoPlayer> FVideo;
    std::vector<TVideoPosition> FVideos; // where videos were left, the last left at the end
    std::uint64_t FVideoStarts = 0;
    mutable TMprisState FAnnounced; // what the desktop was last told of a song, once it sounded
};
