#include "platform/Mpris.h"

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.tunla");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Invalid bytes become U+FFFD, so a badly named folder still shows, and the bus (which
// refuses a string that is not UTF-8) takes it.
QString FromBytes(const std::string& Bytes) {
    return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

// A value in a D-Bus address: bytes outside the optionally-escaped set as %XX.
QString EscapeAddressValue(const QByteArray& Bytes) {
    // Commas and semicolons have to be escaped because they separate the parts of an address.
    // "/run/my bus,1" becomes "/run/my%20bus%2C1", its slashes kept.
    return QString::fromLatin1(Bytes.toPercentEncoding("/\\*"));
}

// The session bus the desktop announces, without libdbus's fallback of launching one
// (an "autolaunch:" address does that too). Empty when there is none.
QString SessionBusAddress() {
    const QByteArray Announced = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The variable may list several addresses, tried in order, so only the unwanted ones are
    // dropped: "autolaunch:;unix:path=/run/user/1000/bus" leaves the second. If none is left the
    // result is empty, and the runtime directory below is not tried.
    if (!Announced.isEmpty()) {
        QStringList Kept;
        for (const QByteArray& Address : Announced.split(';'))
            if (!Address.isEmpty() && !Address.startsWith("autolaunch:") &&
                !Address.startsWith("disabled:"))
                Kept << QString::fromUtf8(Address);
        return Kept.join(QLatin1Char(';'));
    }
    // Reached only when the variable is unset or empty. The socket has to exist already, so that a
    // missing bus is reported as none rather than as an address that fails.
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (Runtime.isEmpty())
        return {};
    const QByteArray Socket = Runtime + "/bus";
    if (!QFileInfo::exists(QFile::decodeName(Socket)))
        return {};
    // Only this address is escaped: it is built from a raw path, while the announced ones are in
    // address form already.
    return QStringLiteral("unix:path=") + EscapeAddressValue(Socket);
}

// Number 0 stands for no track and gives the path MPRIS reserves for that; 7 gives
// "/org/tunla/track/7". SetPosition compares a client's track id with this same text, so both uses
// must keep going through here.
QString TrackPath(std::uint64_t TrackNumber) {
    return TrackNumber == 0 ? QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")
                            : QStringLiteral("/org/tunla/track/%1").arg(TrackNumber);
}

// From the path's bytes, so a name that is not UTF-8 still names the file.
QString FileUrl(const std::string& Path) {
    return QStringLiteral("file://") +
           QString::fromLatin1(QByteArray::fromStdString(Path).toPercentEncoding("/"));
}

// Without a default case, a compiler that warns about unhandled enumerators can point out a new
// status; until it is handled here it would read as "Stopped".
QString StatusName(TMprisState::TStatus Status) {
    switch (Status) {
    case TMprisState::Playing:
        return QStringLiteral("Playing");
    case TMprisState::Paused:
        return QStringLiteral("Paused");
    case TMprisState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString LoopName(TMprisState::TLoop Loop) {
    switch (Loop) {
    case TMprisState::LoopTrack:
        return QStringLiteral("Track");
    case TMprisState::LoopPlaylist:
        return QStringLiteral("Playlist");
    case TMprisState::LoopNone:
        break;
    }
    return QStringLiteral("None");
}

// Goes through LoopName, so reading and writing share one spelling. The match is exact: "Track" is
// found, "track" gives nothing, and SetProperty then refuses the value.
std::optional<TMprisState::TLoop> LoopOf(const QString& Name) {
    for (const auto Loop :
         {TMprisState::LoopNone, TMprisState::LoopTrack, TMprisState::LoopPlaylist})
        if (Name == LoopName(Loop))
            return Loop;
    return std::nullopt;
}

// Absent details are left out instead of sent empty, and without a track the id is the only entry.
// The C++ types matter, since QtDBus derives the D-Bus types from them: an object path for the id,
// a 64-bit integer of microseconds for the length, a list of strings for the artist.
QVariantMap Metadata(const TMprisState& State) {
    QVariantMap Map;
    Map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(TrackPath(State.TrackNumber))));
    if (State.TrackNumber == 0)
        return Map;
    if (State.LengthUs > 0)
        Map.insert(QStringLiteral("mpris:length"), qlonglong(State.LengthUs));
    Map.insert(QStringLiteral("xesam:title"), FromBytes(State.Title));
    if (!State.Artist.empty())
        Map.insert(QStringLiteral("xesam:artist"), QStringList{FromBytes(State.Artist)});
    if (!State.Album.empty())
        Map.insert(QStringLiteral("xesam:album"), FromBytes(State.Album));
    if (!State.ArtFile.empty())
        Map.insert(QStringLiteral("mpris:artUrl"), FileUrl(State.ArtFile));
    return Map;
}

// Compares exactly the fields that Metadata reads. A field added there has to be added here too,
// or a change in it alone would not be announced.
bool SameTrack(const TMprisState& A, const TMprisState& B) {
    return A.TrackNumber == B.TrackNumber && A.Title == B.Title && A.Artist == B.Artist &&
           A.Album == B.Album && A.ArtFile == B.ArtFile && A.LengthUs == B.LengthUs;
}

// MPRIS allows more than 1, louder than the songs themselves, up to what the player takes.
double ClampVolume(double Volume, const TMprisState& State) {
    // NaN is caught first because std::clamp would hand it through. The upper bound is at least 1,
    // so the range cannot turn over: with a MaxVolume of 1.3, 1.5 becomes 1.3 and -0.2 becomes 0.
    return std::isnan(Volume) ? 1.0 : std::clamp(Volume, 0.0, std::max(1.0, State.MaxVolume));
}

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(bool CanQuit READ No)
    Q_PROPERTY(bool CanRaise READ No)
    Q_PROPERTY(bool HasTrackList READ No)
    Q_PROPERTY(QStringList SupportedUriSchemes READ None)
    Q_PROPERTY(QStringList SupportedMimeTypes READ None)
public:
    explicit TMprisRootAdaptor(QObject* Parent) : QDBusAbstractAdaptor(Parent) {}
    QString Identity() const { return QStringLiteral("Tunla"); }
    QString DesktopEntry() const { return QStringLiteral("tunla"); }
    bool No() const { return false; }
    QStringList None() const { return {}; }

public Q_SLOTS:
    // The program is full screen and runs until the television is switched off.
    void Raise() {}
    void Quit() {}
};

// What the bus calls into: the adaptors' parent, to which Qt hands the call it is in, so that
// an adaptor can answer it with an error.
class TMprisObject : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ One)
    Q_PROPERTY(double MinimumRate READ One)
    Q_PROPERTY(double MaximumRate READ One)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TMprisPlayerAdaptor(QObject* Parent, TMprisHandler* Handler)
        : QDBusAbstractAdaptor(Parent), FHandler(Handler) {}

    QString PlaybackStatus() const { return StatusName(State().Status); }
    double One() const { return 1.0; }
    QVariantMap Metadata() const { return ::Metadata(State()); }
    qlonglong Position() const { return FHandler->MprisPositionUs(); }
    double Volume() const {
        const TMprisState Now = State();
        return ClampVolume(Now.Volume, Now);
    }
    void SetVolume(double Volume) {
        if (!std::isnan(Volume))
            Answer([&] { FHandler->MprisSetVolume(ClampVolume(Volume, State())); });
    }
    bool Shuffle() const { return State().Shuffle; }
    void SetShuffle(bool Shuffle) {
        Answer([&] { FHandler->MprisSetShuffle(Shuffle); });
    }
    QString LoopStatus() const { return LoopName(State().Loop); }
    // A name the interface does not know changes nothing. (Qt answers a property set itself:
    // a setter has no way to send an error back.)
    void SetLoopStatus(const QString& Name) {
        if (const std::optional<TMprisState::TLoop> Loop = LoopOf(Name))
            Answer([&] { FHandler->MprisSetLoopStatus(*Loop); });
    }
    bool CanGoNext() const { return State().CanGoNext; }
    bool CanGoPrevious() const { return State().CanGoPrevious; }
    bool CanPlay() const { return State().CanPlay; }
    bool CanPause() const { return State().CanPause; }
    bool CanSeek() const { return State().CanSeek; }
    bool CanControl() const { return true; }

public Q_SLOTS:
    void PlayPause() {
        const TMprisState Now = State();
        if (Now.CanPause || Now.CanPlay)
            Answer([&] { FHandler->MprisPlayPause(); });
    }
    void Play() {
        if (State().CanPlay)
            Answer([&] { FHandler->MprisPlay(); });
    }
    void Pause() {
        if (State().CanPause)
            Answer([&] { FHandler->MprisPause(); });
    }
    void Stop() {
        Answer([&] { FHandler->MprisStop(); });
    }
    void Next() {
        if (State().CanGoNext)
            Answer([&] { FHandler->MprisNext(); });
    }
    void Previous() {
        if (State().CanGoPrevious)
            Answer([&] { FHandler->MprisPrevious(); });
    }
    void Seek(qlonglong OffsetUs) {
        if (State().CanSeek)
            Answer([&] { FHandler->MprisSeek(OffsetUs); });
    }
    // A client that still shows an earlier song must not move the one that plays now.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong PositionUs) {
        const TMprisState Now = State();
        if (!Now.CanSeek || Now.TrackNumber == 0 || TrackId.path() != TrackPath(Now.TrackNumber))
            return;
        if (PositionUs < 0 || (Now.LengthUs > 0 && PositionUs > Now.LengthUs))
            return;
        Answer([&] { FHandler->MprisSetPosition(Now.TrackNumber, PositionUs); });
    }
    // Only songs of the music folder play.
    void OpenUri([[maybe_unused]] const QString& Uri) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    TMprisState State() const { return FHandler->MprisState(); }

    // What the player cannot take now (a flood of calls fills its queue) is the caller's to
    // hear, as a D-Bus error; never an error box, whose loop would take the next call inside it.
    template <class F> void Answer(F&& Call) {
        QString Error;
        try {
            Call();
            return;
        } catch (const std::exception& E) {
            Error = QString::fromUtf8(E.what());
        } catch (...) {
            Error = QStringLiteral("Unknown error");
        }
        auto* Object = static_cast<TMprisObject*>(parent());
        if (Object->calledFromDBus())
            Object->sendErrorReply(QDBusError::Failed, Error);
    }

    // Not owned. It is used for every call that reads the player or commands it, so it has to
    // outlive this object.
    TMprisHandler* FHandler;
};

// Leaves the environment alone when a bus is announced or its socket exists. Otherwise the value
// set here is also one that SessionBusAddress filters out, so a TMprisService made later finds no
// bus either. Changing the environment is not thread-safe, so call it before other threads run.
void UseOnlyAnExistingSessionBus() {
    if (!SessionBusAddress().isEmpty())
        return;
    // libdbus launches a bus (dbus-launch and a daemon of its own) for an address it is not
    // given; one it cannot use it simply fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::fputs("tunla: no session bus (DBUS_SESSION_BUS_ADDRESS is unset): the desktop's "
               "media-player interface (MPRIS) is off\n",
               stderr);
}

TMprisService::TMprisService(TMprisHandler* Handler, QObject* Parent)
    : QObject(Parent), FHandler(Handler) {
    const QString Address = SessionBusAddress();
    if (Address.isEmpty())
        return;
    // A connection of its own rather than Qt's shared session bus: that one reads the
    // address once per process and may launch a bus where none runs.
    static int Connections = 0;
    FConnectionName = QStringLiteral("tunla-mpris-%1").arg(++Connections);
    FConnected = true;
    QDBusConnection Bus = QDBusConnection::connectToBus(Address, FConnectionName);
    if (!Bus.isConnected())
        return;
    auto* Object = new TMprisObject(this);
    new TMprisRootAdaptor(Object);
    FPlayer = new TMprisPlayerAdaptor(Object, Handler);
    FSent = Handler->MprisState();
    if (!Bus.registerObject(ObjectPath, Object, QDBusConnection::ExportAdaptors))
        return;
    FExported = true;
    // Before the request: the name may come at once.
    connect(Bus.interface(), &QDBusConnectionInterface::serviceRegistered, this,
            &TMprisService::NameAcquired);
    // Another player of the session owning it now (a second Tunla) gets it when that one ends.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> Reply =
        Bus.interface()->registerService(ServiceName, QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (Reply.isValid() && Reply.value() == QDBusConnectionInterface::ServiceRegistered)
        FRegistered = true;
}

// The signal can concern other names of this connection, hence the comparison. It may also arrive
// after the constructor has seen the name granted; taking a new FSent then could swallow a change
// that StateChanged had yet to announce.
void TMprisService::NameAcquired(const QString& Name) {
    if (Name != ServiceName || FRegistered)
        return;
    FRegistered = true;
    // Clients that come now read everything; what they were sent before was another player's.
    FSent = FHandler->MprisState();
}

// Undoes the constructor in reverse: first the name, then the object, then the connection.
TMprisService::~TMprisService() {
    if (!FConnected)
        return;
    if (FExported) {
        // Released (or left in the queue) now, not when the bus notices the connection closed,
        // so that a player made next finds the name free.
        QDBusConnection Bus(FConnectionName);
        Bus.interface()->unregisterService(ServiceName);
        Bus.unregisterObject(ObjectPath);
    }
    // Stands outside the block above on purpose: Qt keeps a connection open as long as a
    // QDBusConnection refers to it, and Bus is gone by now.
    QDBusConnection::disconnectFromBus(FConnectionName);
}

// True from the moment the name is owned; false without a bus and while waiting in the queue
// behind another player.
bool TMprisService::Registered() const {
    return FRegistered;
}

void TMprisService::StateChanged() {
    if (!FRegistered)
        return;
    const TMprisState Now = FHandler->MprisState();
    QVariantMap Changed;
    if (Now.Status != FSent.Status)
        Changed.insert(QStringLiteral("PlaybackStatus"), StatusName(Now.Status));
    if (!SameTrack(Now, FSent))
        Changed.insert(QStringLiteral("Metadata"), Metadata(Now));
    if (ClampVolume(Now.Volume, Now) != ClampVolume(FSent.Volume, FSent))
        Changed.insert(QStringLiteral("Volume"), ClampVolume(Now.Volume, Now));
    if (Now.Shuffle != FSent.Shuffle)
        Changed.insert(QStringLiteral("Shuffle"), Now.Shuffle);
    if (Now.Loop != FSent.Loop)
        Changed.insert(QStringLiteral("LoopStatus"), LoopName(Now.Loop));
    const std::pair<const char*, bool TMprisState::*> Flags[] = {
        {"CanGoNext", &TMprisState::CanGoNext},
        {"CanGoPrevious", &TMprisState::CanGoPrevious},
        {"CanPlay", &TMprisState::CanPlay},
        {"CanPause", &TMprisState::CanPause},
        {"CanSeek", &TMprisState::CanSeek}};
    for (const auto& [Name, Flag] : Flags)
        if (Now.*Flag != FSent.*Flag)
            Changed.insert(QLatin1String(Name), Now.*Flag);
    FSent = Now;
    if (Changed.isEmpty())
        return;
    QDBusMessage Signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    Signal << PlayerInterface << Changed << QStringList();
    QDBusConnection(FConnectionName).send(Signal);
}

void TMprisService::Seeked(std::int64_t PositionUs) {
    if (FRegistered)
        emit FPlayer->Seeked(PositionUs);
}

#include "Mpris.moc"
