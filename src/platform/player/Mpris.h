#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

/// What the desktop sees of the player.
struct TMprisState {
    enum TStatus { Stopped, Playing, Paused };
    TStatus Status = Stopped;
    std::uint64_t TrackNumber = 0;    // changes with every song started; 0: no track
    std::string Title, Artist, Album; // file-system bytes; sent as UTF-8, invalid bytes as U+FFFD
    std::string ArtFile;              // absolute path of the cover picture; empty when none
    std::int64_t LengthUs = 0, PositionUs = 0;
    double Volume = 1.0;    // 0 .. MaxVolume; 1 is the songs' own level
    double MaxVolume = 1.0; // the most MprisSetVolume takes
    // A command whose flag is false is not passed on: Next needs CanGoNext, Previous
    // CanGoPrevious, Play CanPlay, Pause CanPause, PlayPause either of them, Seek and
    // SetPosition CanSeek. Stop always is.
    bool CanGoNext = false, CanGoPrevious = false, CanPlay = false, CanPause = false,
         CanSeek = false;
    // The play modes: songs in a random order, and what follows the last one (or each).
    bool Shuffle = false;
    enum TLoop { LoopNone, LoopTrack, LoopPlaylist };
    TLoop Loop = LoopNone;
};

/// What the bus may ask of the player; implemented by the main screen.
class TMprisHandler {
public:
    virtual ~TMprisHandler() = default;
    virtual TMprisState MprisState() const = 0;
    /// The position to the microsecond, when a client asks for it; the state's may be coarser.
    virtual std::int64_t MprisPositionUs() const { return MprisState().PositionUs; }
    virtual void MprisPlayPause() = 0;
    virtual void MprisPlay() = 0;
    virtual void MprisPause() = 0;
    virtual void MprisStop() = 0;
    virtual void MprisNext() = 0;
    virtual void MprisPrevious() = 0;
    virtual void MprisSeek(std::int64_t OffsetUs) = 0;
    /// Only for the track playing, and a position from 0 to its length.
    virtual void MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) = 0;
    /// Volume is within 0 .. the state's MaxVolume.
    virtual void MprisSetVolume(double Volume) = 0;
    /// The play modes a client sets; a player without them ignores them.
    virtual void MprisSetShuffle([[maybe_unused]] bool Shuffle) {}
    virtual void MprisSetLoopStatus([[maybe_unused]] TMprisState::TLoop Loop) {}
};

/// Where the desktop has no session bus, keeps the rest of Qt (its accessibility bridge) from
/// launching one, which would outlive the program, and says on standard error that MPRIS is off.
/// Call before the application object is made.
void UseOnlyAnExistingSessionBus();

/// The desktop's media-player interface (MPRIS 2) for one player, on a bus connection of its
/// own. The handler is asked on the user-interface thread, and must outlive the service. A call
/// the handler throws for is answered with a D-Bus error. Where another player owns the name,
/// the service waits in the bus's queue for it.
class TMprisService : public QObject {
    Q_OBJECT
public:
    /// Owns org.mpris.MediaPlayer2.tunla on the session bus where one exists; does nothing (no
    /// error, no message, and never starts a bus) where none does.
    explicit TMprisService(TMprisHandler* Handler, QObject* Parent = nullptr);
    ~TMprisService() override;
    /// Whether it owns the name now.
    bool Registered() const;
    /// Sends PropertiesChanged for what differs from the last state sent.
    void StateChanged();
    /// The position jumped (a seek, a restart): the Seeked signal.
    void Seeked(std::int64_t PositionUs);

private:
    void NameAcquired(const QString& Name);

    TMprisHandler* FHandler;
    QString FConnectionName;
    bool FConnected = false;
    bool FExported = false;   // the object is on the bus; the name is owned or asked for
    bool FRegistered = false; // the name is owned
    TMprisState FSent;
};
