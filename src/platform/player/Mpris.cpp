/*
 * Puts a music player on the D-Bus session bus through the MPRIS interfaces, so that desktop
 * controls can show and steer it. TMprisService opens a connection of its own, exports a
 * TMprisObject and asks for the service name. Incoming calls reach TMprisObject, which reads the
 * current state from the TMprisHandler, checks the call against it and hands it on. News goes the
 * other way: StateChanged signals what differs from FSent, the state last told to clients, and
 * Seeked signals a jump in position. Both stay silent until the name is owned.
 */
#include "platform/player/Mpris.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

namespace {

// MPRIS clients find players by the org.mpris.MediaPlayer2. prefix and expect the object at
// exactly the path below; only the last part of the name is free.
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
    // The result is plain ASCII, so Latin-1 loses nothing. "/run/user/1000/bus" passes unchanged,
    // while a comma or semicolon, which would end the value in an address, becomes %2C or %3B.
    return QString::fromLatin1(Bytes.toPercentEncoding("/\\*"));
}

// The session bus the desktop announces, without libdbus's fallback of launching one
// (an "autolaunch:" address does that too). Empty when there is none.
QString SessionBusAddress() {
    const QByteArray Announced = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!Announced.isEmpty()) {
        // The variable may list several addresses, tried in order.
        // "autolaunch:;unix:path=/tmp/bus" leaves "unix:path=/tmp/bus".
        QStringList Kept;
        for (const QByteArray& Address : Announced.split(';'))
            if (!Address.isEmpty() && !Address.startsWith("autolaunch:") &&
                !Address.startsWith("disabled:"))
                Kept << QString::fromUtf8(Address);
        // A variable that is set decides alone: if nothing was kept the result is empty, and the
        // runtime directory is not tried. That is how the "disabled:" written by
        // UseOnlyAnExistingSessionBus also switches off a TMprisService made later.
        return Kept.join(QLatin1Char(';'));
    }
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (Runtime.isEmpty())
        return {};
    const QByteArray Socket = Runtime + "/bus";
    // The path is only a convention, so the socket must exist before it counts as an announced
    // bus.
    if (!QFileInfo::exists(QFile::decodeName(Socket)))
        return {};
    return QStringLiteral("unix:path=") + EscapeAddressValue(Socket);
}

// Number 0 means no track and gets the path MPRIS reserves for that; 7 gives "/org/tunla/track/7".
// Metadata publishes this path and SetPosition compares against it, so both must keep using this
// function.
QString TrackPath(std::uint64_t TrackNumber) {
    return TrackNumber == 0 ? QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")
                            : QStringLiteral("/org/tunla/track/%1").arg(TrackNumber);
}

// From the path's bytes, so a name that is not UTF-8 still names the file.
QString FileUrl(const std::string& Path) {
    return QStringLiteral("file://") +
           QString::fromLatin1(QByteArray::fromStdString(Path).toPercentEncoding("/"));
}

// The strings are fixed by MPRIS. Without a default label the compiler can warn about a status
// added later; until it is handled, such a status reads as Stopped.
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

// LoopOf searches these same strings, so the two directions cannot drift apart.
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

// The inverse of LoopName, found by trying each mode. The match is exact and case-sensitive:
// "Track" is found, "track" gives nullopt. A new mode must join the list here, or clients could
// read it but not set it.
std::optional<TMprisState::TLoop> LoopOf(const QString& Name) {
    for (const auto Loop :
         {TMprisState::LoopNone, TMprisState::LoopTrack, TMprisState::LoopPlaylist})
        if (Name == LoopName(Loop))
            return Loop;
    return std::nullopt;
}

QVariantMap Metadata(const TMprisState& State) {
    QVariantMap Map;
    // Wrapped as an object path because the interface wants D-Bus type o; a bare QString would
    // travel as s.
    Map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(TrackPath(State.TrackNumber))));
    // With no track the reserved id is the whole map, so leftover titles in the state do not reach
    // clients.
    if (State.TrackNumber == 0)
        return Map;
    // A length of 0 or less counts as unknown and is left out rather than shown as an empty song.
    // The cast matters: std::int64_t is long on 64-bit Linux, while QtDBus sends type x from a
    // qlonglong.
    if (State.LengthUs > 0)
        Map.insert(QStringLiteral("mpris:length"), qlonglong(State.LengthUs));
    // The title goes out even when empty, unlike the fields below. The artist is a list of strings
    // in MPRIS, hence the list of one.
    Map.insert(QStringLiteral("xesam:title"), FromBytes(State.Title));
    if (!State.Artist.empty())
        Map.insert(QStringLiteral("xesam:artist"), QStringList{FromBytes(State.Artist)});
    if (!State.Album.empty())
        Map.insert(QStringLiteral("xesam:album"), FromBytes(State.Album));
    if (!State.ArtFile.empty())
        Map.insert(QStringLiteral("mpris:artUrl"), FileUrl(State.ArtFile));
    return Map;
}

// Compares the very fields Metadata reads. A field added there must be added here too, or
// StateChanged will not announce its changes.
bool SameTrack(const TMprisState& A, const TMprisState& B) {
    return A.TrackNumber == B.TrackNumber && A.Title == B.Title && A.Artist == B.Artist &&
           A.Album == B.Album && A.ArtFile == B.ArtFile && A.LengthUs == B.LengthUs;
}

// MPRIS allows more than 1, louder than the songs themselves, up to what the player takes.
double ClampVolume(double Volume, const TMprisState& State) {
    // NaN is caught first because std::clamp would hand it back. The upper limit never falls below
    // 1: with MaxVolume 1.5 a volume of 2.0 becomes 1.5 and -0.3 becomes 0.0, and with MaxVolume
    // 0.5 a volume of 0.8 stays as it is.
    return std::isnan(Volume) ? 1.0 : std::clamp(Volume, 0.0, std::max(1.0, State.MaxVolume));
}

const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// What the bus reads of the two interfaces; tools and proxies build their calls from it.
const char* const InterfacesXml = R"(  <interface name="org.mpris.MediaPlayer2">
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
    <method name="Raise"/>
    <method name="Quit"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read">
      <annotation name="org.qtproject.QtDBus.QtTypeName" value="QVariantMap"/>
    </property>
    <property name="Position" type="x" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg name="OffsetUs" type="x" direction="in"/>
    </method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="PositionUs" type="x" direction="in"/>
    </method>
    <method name="OpenUri">
      <arg name="Uri" type="s" direction="in"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x" direction="out"/>
    </signal>
  </interface>
)";

// The C++ type of each value decides its D-Bus type, so names and types here have to agree with
// InterfacesXml.
QVariantMap RootProperties() {
    return {{QStringLiteral("Identity"), QStringLiteral("Tunla")},
            {QStringLiteral("DesktopEntry"), QStringLiteral("tunla")},
            // The program is full screen and runs until the television is switched off.
            {QStringLiteral("CanQuit"), false},
            {QStringLiteral("CanRaise"), false},
            {QStringLiteral("HasTrackList"), false},
            // Only songs of the music folder play.
            {QStringLiteral("SupportedUriSchemes"), QStringList()},
            {QStringLiteral("SupportedMimeTypes"), QStringList()}};
}

// Built afresh for each property call. Properties also uses the keys to decide whether a name
// exists, so a property declared in InterfacesXml but absent here is answered as unknown. The
// three rates are all 1.0, which tells clients that the speed cannot be changed.
QVariantMap PlayerProperties(const TMprisState& State, std::int64_t PositionUs) {
    return {{QStringLiteral("PlaybackStatus"), StatusName(State.Status)},
            {QStringLiteral("Rate"), 1.0},
            {QStringLiteral("MinimumRate"), 1.0},
            {QStringLiteral("MaximumRate"), 1.0},
            {QStringLiteral("Metadata"), Metadata(State)},
            {QStringLiteral("Position"), qlonglong(PositionUs)},
            {QStringLiteral("Volume"), ClampVolume(State.Volume, State)},
            {QStringLiteral("Shuffle"), State.Shuffle},
            {QStringLiteral("LoopStatus"), LoopName(State.Loop)},
            {QStringLiteral("CanGoNext"), State.CanGoNext},
            {QStringLiteral("CanGoPrevious"), State.CanGoPrevious},
            {QStringLiteral("CanPlay"), State.CanPlay},
            {QStringLiteral("CanPause"), State.CanPause},
            {QStringLiteral("CanSeek"), State.CanSeek},
            {QStringLiteral("CanControl"), true}};
}

} // namespace

/// The player's object on the bus. It answers the calls itself, property writes among them,
/// so that a value the interface does not take is refused as an invalid argument; Qt only
/// answers the introspection.
class TMprisObject : public QDBusVirtualObject {
public:
    TMprisObject(TMprisHandler* Handler, QObject* Parent)
        : QDBusVirtualObject(Parent), FHandler(Handler) {}

    // Returns the interface elements alone; Qt puts the enclosing node around them.
    QString introspect([[maybe_unused]] const QString& Path) const override {
        return QString::fromLatin1(InterfacesXml);
    }

    // True means the message has been dealt with, false leaves the answer to Qt. A D-Bus call may
    // omit its interface, so an empty one is tried against the root methods and then the player's;
    // if neither matches, it goes to Qt as well.
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
        const QString Interface = Message.interface();
        if (Interface == PropertiesInterface)
            return Properties(Message, Connection);
        if (IsRootMethod(Message) && (Interface.isEmpty() || Interface == RootInterface)) {
            Reply(Message, Connection, Message.createReply()); // Raise and Quit do nothing
            return true;
        }
        if ((Interface.isEmpty() || Interface == PlayerInterface) &&
            PlayerCall(Message, Connection))
            return true;
        // The introspection is Qt's to answer, and so is an interface this object lacks.
        if (Interface != RootInterface && Interface != PlayerInterface)
            return false;
        // Reached for this object's own two interfaces when the member or its signature matched
        // nothing, for example Seek with a 32-bit offset.
        Reply(
            Message, Connection,
            Message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        return true;
    }

private:
    // The signature is part of the match, so Raise with an argument is an unknown method rather
    // than a Raise with something ignored.
    static bool IsRootMethod(const QDBusMessage& Message) {
        return (Message.member() == QLatin1String("Raise") ||
                Message.member() == QLatin1String("Quit")) &&
               Message.signature().isEmpty();
    }

    // Asks the handler each time, so an answer does not depend on what StateChanged last sent.
    TMprisState State() const { return FHandler->MprisState(); }

    // Serves Get, GetAll and Set. The property map is built before the member is known, which is
    // harmless with missing arguments because QVariantList::value gives an invalid QVariant, and
    // so an empty string, past the end.
    bool Properties(const QDBusMessage& Message, const QDBusConnection& Connection) {
        const QString Member = Message.member(), Signature = Message.signature();
        const QVariantList Args = Message.arguments();
        const QString Interface = Args.value(0).toString();
        // Empty means that the interface is unknown, and each of the three methods then answers
        // with the same error.
        std::optional<QVariantMap> All;
        if (Interface == RootInterface)
            All = RootProperties();
        else if (Interface == PlayerInterface)
            All = PlayerProperties(State(), FHandler->MprisPositionUs());
        const auto Error = [&](QDBusError::ErrorType Type, const QString& Text) {
            Reply(Message, Connection, Message.createErrorReply(Type, Text));
            return true;
        };
        if (Member == QLatin1String("GetAll") && Signature == QLatin1String("s")) {
            if (!All)
                return Error(QDBusError::UnknownInterface, QStringLiteral("No such interface"));
            Reply(Message, Connection, Message.createReply(QVariant::fromValue(*All)));
            return true;
        }
        // Checking the signatures here is what lets the code below convert the arguments without
        // further tests.
        const bool Get = Member == QLatin1String("Get") && Signature == QLatin1String("ss");
        const bool Set = Member == QLatin1String("Set") && Signature == QLatin1String("ssv");
        if (!Get && !Set)
            return false;
        if (!All)
            return Error(QDBusError::UnknownInterface, QStringLiteral("No such interface"));
        const QString Name = Args.value(1).toString();
        if (!All->contains(Name))
            return Error(QDBusError::UnknownProperty, QStringLiteral("No such property"));
        if (Get) {
            // Get returns type v, so the value needs the QDBusVariant around it; without it the
            // reply would carry the bare type, such as d for Volume.
            Reply(Message, Connection,
                  Message.createReply(QVariant::fromValue(QDBusVariant(All->value(Name)))));
            return true;
        }
        // The third argument arrives as a QDBusVariant, and variant() takes out the value with the
        // type the client gave it, which SetProperty then checks.
        return SetProperty(Message, Connection, Interface, Name,
                           qvariant_cast<QDBusVariant>(Args.value(2)).variant());
    }

    // The writable three take their own D-Bus type only; a loop status the interface does not
    // name is refused as well.
    bool SetProperty(const QDBusMessage& Message, const QDBusConnection& Connection,
                     const QString& Interface, const QString& Name, const QVariant& Value) {
        // Returns true although the write failed, because the message has then been answered.
        const auto Refuse = [&](QDBusError::ErrorType Type, const QString& Text) {
            Reply(Message, Connection, Message.createErrorReply(Type, Text));
            return true;
        };
        // Compares the exact type and converts nothing: an integer 1 for Volume is refused, 1.0 is
        // taken.
        const auto Typed = [&](const char* Property, QMetaType Type) {
            return Name == QLatin1String(Property) && Value.metaType() == Type;
        };
        // Properties has already shown that the name exists, so whatever is not one of these three
        // can only be read.
        if (Interface != PlayerInterface ||
            (Name != QLatin1String("Volume") && Name != QLatin1String("Shuffle") &&
             Name != QLatin1String("LoopStatus")))
            return Refuse(QDBusError::PropertyReadOnly, Name + QStringLiteral(" is read-only"));
        if (Typed("Volume", QMetaType::fromType<double>())) {
            const double Volume = Value.toDouble();
            // NaN is answered as a success without effect. Other values are clamped, not refused:
            // 3.0 with MaxVolume 1.5 sets 1.5.
            return Answer(Message, Connection, !std::isnan(Volume),
                          [&] { FHandler->MprisSetVolume(ClampVolume(Volume, State())); });
        }
        if (Typed("Shuffle", QMetaType::fromType<bool>()))
            return Answer(Message, Connection, [&] { FHandler->MprisSetShuffle(Value.toBool()); });
        if (Typed("LoopStatus", QMetaType::fromType<QString>())) {
            if (const std::optional<TMprisState::TLoop> Loop = LoopOf(Value.toString()))
                return Answer(Message, Connection, [&] { FHandler->MprisSetLoopStatus(*Loop); });
            return Refuse(QDBusError::InvalidArgs,
                          QStringLiteral("LoopStatus is None, Track or Playlist"));
        }
        // Only the three writable names get this far, each with a value of another type.
        return Refuse(QDBusError::InvalidArgs, QStringLiteral("Wrong type for ") + Name);
    }

    // A command the state does not allow has no effect, even from a client that does not check.
    bool PlayerCall(const QDBusMessage& Message, const QDBusConnection& Connection) {
        const QString Member = Message.member(), Signature = Message.signature();
        const QVariantList Args = Message.arguments();
        // One snapshot serves the whole call, so the tests in SetPosition all speak of the same
        // track.
        const TMprisState Now = State();
        const auto Is = [&](const char* Name, const char* Types) {
            return Member == QLatin1String(Name) && Signature == QLatin1String(Types);
        };
        // Either ability is enough, as the call may mean pausing or starting.
        if (Is("PlayPause", ""))
            return Answer(Message, Connection, Now.CanPause || Now.CanPlay,
                          [&] { FHandler->MprisPlayPause(); });
        if (Is("Play", ""))
            return Answer(Message, Connection, Now.CanPlay, [&] { FHandler->MprisPlay(); });
        if (Is("Pause", ""))
            return Answer(Message, Connection, Now.CanPause, [&] { FHandler->MprisPause(); });
        // Not tied to any flag of the state, unlike its neighbours.
        if (Is("Stop", ""))
            return Answer(Message, Connection, [&] { FHandler->MprisStop(); });
        if (Is("Next", ""))
            return Answer(Message, Connection, Now.CanGoNext, [&] { FHandler->MprisNext(); });
        if (Is("Previous", ""))
            return Answer(Message, Connection, Now.CanGoPrevious,
                          [&] { FHandler->MprisPrevious(); });
        if (Is("Seek", "x")) {
            // The offset is passed on as it came, negative or beyond the end included; only
            // CanSeek is tested here.
            const qlonglong OffsetUs = Args.value(0).toLongLong();
            return Answer(Message, Connection, Now.CanSeek, [&] { FHandler->MprisSeek(OffsetUs); });
        }
        if (Is("SetPosition", "ox")) {
            // A client that still shows an earlier song must not move the one that plays now.
            const QString TrackId = qvariant_cast<QDBusObjectPath>(Args.value(0)).path();
            const qlonglong PositionUs = Args.value(1).toLongLong();
            // For track 7 with a length of 200000000, position 200000000 is taken, while 200000001
            // or a path ending in /6 is ignored. An unknown length lifts the upper limit. The test
            // for 0 is needed because TrackPath(0) would match a client sending the reserved
            // no-track path.
            const bool Allowed = Now.CanSeek && Now.TrackNumber != 0 &&
                                 TrackId == TrackPath(Now.TrackNumber) && PositionUs >= 0 &&
                                 (Now.LengthUs <= 0 || PositionUs <= Now.LengthUs);
            return Answer(Message, Connection, Allowed,
                          [&] { FHandler->MprisSetPosition(Now.TrackNumber, PositionUs); });
        }
        // Only songs of the music folder play.
        if (Is("OpenUri", "s"))
            return Answer(Message, Connection, false, [] {});
        // Nothing was answered, so handleMessage goes on to choose between an error and Qt.
        return false;
    }

    // For commands that need no permission from the state.
    template <class F>
    bool Answer(const QDBusMessage& Message, const QDBusConnection& Connection, F&& Call) {
        return Answer(Message, Connection, true, std::forward<F>(Call));
    }

    // What the player cannot take now (a flood of calls fills its queue) is the caller's to
    // hear, as a D-Bus error; never an error box, whose loop would take the next call inside it.
    template <class F>
    bool Answer(const QDBusMessage& Message, const QDBusConnection& Connection, bool Allowed,
                F&& Call) {
        // A null string means success. An exception with an empty text still gives a string that
        // is empty but not null, so it is reported as a failure.
        QString Error;
        try {
            // A command that is not allowed skips the call and gets the same empty reply as one
            // that worked.
            if (Allowed)
                Call();
        } catch (const std::exception& E) {
            // Exceptions end here because the caller is Qt's message dispatch, which is not made
            // to have them pass through.
            Error = QString::fromUtf8(E.what());
        } catch (...) {
            Error = QStringLiteral("Unknown error");
        }
        Reply(Message, Connection,
              Error.isNull() ? Message.createReply()
                             : Message.createErrorReply(QDBusError::Failed, Error));
        return true;
    }

    // Each answer goes through here, so a caller that set the no-reply flag gets neither results
    // nor errors.
    static void Reply(const QDBusMessage& Message, const QDBusConnection& Connection,
                      const QDBusMessage& Response) {
        if (Message.isReplyRequired())
            Connection.send(Response);
    }

    // Not owned, and used on each call, so it has to outlive this object.
    TMprisHandler* FHandler;
};

// Changes the environment of the whole process, so it only helps if it runs before anything opens
// the session bus. With a usable address it leaves everything as it was.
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

// Each early return leaves a working object that is merely silent. FConnected, FExported and
// FRegistered record how far it got, and the destructor undoes the first two.
TMprisService::TMprisService(TMprisHandler* Handler, QObject* Parent)
    : QObject(Parent), FHandler(Handler) {
    const QString Address = SessionBusAddress();
    if (Address.isEmpty())
        return;
    // A connection of its own rather than Qt's shared session bus: that one reads the
    // address once per process and may launch a bus where none runs.
    static int Connections = 0;
    // The number keeps names apart, since connectToBus returns the existing connection for a name
    // already in use.
    FConnectionName = QStringLiteral("tunla-mpris-%1").arg(++Connections);
    // Set before the outcome is known, so that the destructor drops the named connection after a
    // failed attempt too.
    FConnected = true;
    QDBusConnection Bus = QDBusConnection::connectToBus(Address, FConnectionName);
    if (!Bus.isConnected())
        return;
    // Owned by this service as its QObject parent, so it is deleted only after the destructor's
    // body has taken it off the bus.
    auto* Object = new TMprisObject(Handler, this);
    // The starting point for StateChanged, taken before any client can read the object.
    FSent = Handler->MprisState();
    if (!Bus.registerVirtualObject(ObjectPath, Object))
        return;
    FExported = true;
    // Before the request: the name may come at once.
    connect(Bus.interface(), &QDBusConnectionInterface::serviceRegistered, this,
            &TMprisService::NameAcquired);
    // Another player of the session owning it now (a second Tunla) gets it when that one ends.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> Reply =
        Bus.interface()->registerService(ServiceName, QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // If another player holds the name the reply is ServiceQueued; FRegistered then stays false
    // until NameAcquired hears of it.
    if (Reply.isValid() && Reply.value() == QDBusConnectionInterface::ServiceRegistered)
        FRegistered = true;
}

// Qt reports each name this connection gains, its unique one (such as ":1.42") included, hence the
// comparison. The second test keeps a late signal from replacing FSent when the constructor
// already saw the registration succeed.
void TMprisService::NameAcquired(const QString& Name) {
    if (Name != ServiceName || FRegistered)
        return;
    FRegistered = true;
    // Clients that come now read everything; what they were sent before was another player's.
    FSent = FHandler->MprisState();
}

TMprisService::~TMprisService() {
    if (!FConnected)
        return;
    // Bus lives only in this block, so the local handle is gone before the connection is closed by
    // name below.
    if (FExported) {
        // Released (or left in the queue) now, not when the bus notices the connection closed,
        // so that a player made next finds the name free.
        QDBusConnection Bus(FConnectionName);
        Bus.interface()->unregisterService(ServiceName);
        Bus.unregisterObject(ObjectPath);
    }
    QDBusConnection::disconnectFromBus(FConnectionName);
}

// False while the name is still queued for, even though the object is already exported.
bool TMprisService::Registered() const {
    return FRegistered;
}

// Meant to be called after any change: it finds the differences itself, so several changes can
// share one call and a call without a change sends nothing. The position is not compared; clients
// reckon it from the rate and from Seeked.
void TMprisService::StateChanged() {
    if (!FRegistered)
        return;
    const TMprisState Now = FHandler->MprisState();
    QVariantMap Changed;
    if (Now.Status != FSent.Status)
        Changed.insert(QStringLiteral("PlaybackStatus"), StatusName(Now.Status));
    // Metadata is a single property, so one changed field sends the whole map.
    if (!SameTrack(Now, FSent))
        Changed.insert(QStringLiteral("Metadata"), Metadata(Now));
    // Compares what clients would see. With MaxVolume 1.5, going from 1.7 to 1.9 is no change, and
    // a NaN, which differs even from itself, does not cause a signal each time.
    if (ClampVolume(Now.Volume, Now) != ClampVolume(FSent.Volume, FSent))
        Changed.insert(QStringLiteral("Volume"), ClampVolume(Now.Volume, Now));
    if (Now.Shuffle != FSent.Shuffle)
        Changed.insert(QStringLiteral("Shuffle"), Now.Shuffle);
    if (Now.Loop != FSent.Loop)
        Changed.insert(QStringLiteral("LoopStatus"), LoopName(Now.Loop));
    // Pairs each property name with its member, so one loop covers all five flags.
    const std::pair<const char*, bool TMprisState::*> Flags[] = {
        {"CanGoNext", &TMprisState::CanGoNext},
        {"CanGoPrevious", &TMprisState::CanGoPrevious},
        {"CanPlay", &TMprisState::CanPlay},
        {"CanPause", &TMprisState::CanPause},
        {"CanSeek", &TMprisState::CanSeek}};
    for (const auto& [Name, Flag] : Flags)
        if (Now.*Flag != FSent.*Flag)
            Changed.insert(QLatin1String(Name), Now.*Flag);
    // Stored even when nothing is sent, so the next comparison starts from the present state.
    FSent = Now;
    if (Changed.isEmpty())
        return;
    QDBusMessage Signal = QDBusMessage::createSignal(ObjectPath, PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the new values and a list of names whose values
    // must be fetched again. The list is empty because the values are included, but it must be
    // there for the signature to fit.
    Signal << PlayerInterface << Changed << QStringList();
    QDBusConnection(FConnectionName).send(Signal);
}

// Tells clients of a jump they could not reckon themselves, as StateChanged does not report
// positions.
void TMprisService::Seeked(std::int64_t PositionUs) {
    if (!FRegistered)
        return;
    QDBusMessage Signal =
        QDBusMessage::createSignal(ObjectPath, PlayerInterface, QStringLiteral("Seeked"));
    Signal << qlonglong(PositionUs);
    QDBusConnection(FConnectionName).send(Signal);
}
