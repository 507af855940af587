#include "tunlaMainForm.h"

#include "platform/Application.h"
#include "platform/Picture.h"
#include "platform/Registry.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaPlayAlbum.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <array>
#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

TfrmTunlaMainForm* frmTunlaMainForm = nullptr;

TfrmTunlaMainForm::TfrmTunlaMainForm(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmTunlaMainForm::setupUi(this);
    // The captions' look is set here, not by a style sheet: parsing one and the style it brings
    // would keep the first frame waiting. They size themselves to their text, and stay centred
    // where the layout puts them.
    QFont CaptionFont(QStringLiteral("Trebuchet MS"));
    CaptionFont.setBold(true);
    CaptionFont.setPixelSize(60);
    for (QLabel* Caption : {Label1, Label2, Label3}) {
        Caption->setFont(CaptionFont);
        QPalette Colors = Caption->palette();
        Colors.setColor(QPalette::WindowText, Qt::white);
        Caption->setPalette(Colors);
        const QPoint Centre = Caption->geometry().center();
        Caption->adjustSize();
        Caption->move(Centre - QPoint(Caption->width() / 2, Caption->height() / 2));
    }
    SetActiveControl(TVButton1);
    TVButton1->OnButtonPress = TNotifyEvent(this, &TfrmTunlaMainForm::TVButton1ButtonPress);
    Player->OnPlayStateChange = TEvent<int, int>(this, &TfrmTunlaMainForm::PlayerPlayStateChange);
    Player->OnPlayError = TEvent<const std::string&>(this, &TfrmTunlaMainForm::PlayerPlayError);
    connect(Player, &TMediaPlayer::Changed, this, &TfrmTunlaMainForm::UpdateNowPlaying);
    connect(Player, &TMediaPlayer::Changed, this, [this] {
        // Volume keys pressed while the player was starting act once it runs.
        if (Player->Started())
            for (const auto& [Delta, ToggleMute] : std::exchange(FVolumeKeys, {}))
                ChangeVolume(Delta, ToggleMute);
    });
    connect(Player, &TMediaPlayer::Seeked, this, [this](double Seconds) {
        if (FMpris)
            FMpris->Seeked(static_cast<std::int64_t>(Seconds * 1e6));
    });
    FSaver = std::make_unique<TScreenSaver>();
    if (Application) {
        Application->OnMediaKey = TEvent<TMediaKey>(this, &TfrmTunlaMainForm::MediaKeyPress);
        Application->SetKeyFilter(
            [Saver = FSaver.get()](const QKeyEvent& Event) { return Saver->KeyPressed(Event); });
    }
    OnCreate = TNotifyEvent(this, &TfrmTunlaMainForm::FormCreate);
    OnDestroy = TNotifyEvent(this, &TfrmTunlaMainForm::FormDestroy);
}

TfrmTunlaMainForm::~TfrmTunlaMainForm() {
    FMpris.reset();
    if (Application && Application->OnMediaKey.Data() == this) {
        Application->OnMediaKey = {};
        Application->SetKeyFilter({});
    }
}

TTVButton* TfrmTunlaMainForm::GetButton(int Index) const {
    TTVButton* Buttons[] = {TVButton1, TVButton2, TVButton3};
    return Buttons[Index];
}

namespace {

/// The music root as the settings give it; "." without them. A value that is not text leaves
/// its error in Error and the root at ".", so that "MUSIC" still works.
std::string ReadMusicRoot(const TRegistry& Registry, std::exception_ptr& Error) {
    try {
        return Registry.ReadString("MusicRoot");
    } catch (const std::exception&) {
        Error = std::current_exception();
        return ".";
    }
}

void WarnDefault(const TRegistry& Registry, const std::string& Name, const char* Problem,
                 const std::string& Default) {
    std::cerr << "tunla: " << Registry.FileName().value_or("settings") << ": \"" << Name << "\" "
              << Problem << ", " << Default << " is used\n";
}

std::string Joined(const std::vector<std::string>& List) {
    std::string Text;
    for (const std::string& Item : List)
        Text += (Text.empty() ? "" : ";") + Item;
    return Text;
}

// A ";"-separated list; blanks around an item and empty items do not count.
std::vector<std::string> SplitList(const std::string& Text, bool Extensions) {
    std::vector<std::string> Items;
    std::string::size_type Start = 0;
    for (;;) {
        const auto End = Text.find(';', Start);
        std::string Item = Text.substr(Start, End == std::string::npos ? End : End - Start);
        const auto First = Item.find_first_not_of(" \t");
        Item = First == std::string::npos
                   ? std::string()
                   : Item.substr(First, Item.find_last_not_of(" \t") - First + 1);
        if (Extensions && Item.starts_with('.'))
            Item.erase(0, 1);
        if (!Item.empty())
            Items.push_back(std::move(Item));
        if (End == std::string::npos)
            return Items;
        Start = End + 1;
    }
}

// A value set wrong is said on standard error and leaves its default: the box is MusicRoot's.
void ReadList(const TRegistry& Registry, const std::string& Name, bool Extensions,
              std::vector<std::string>& List) {
    if (!Registry.ValueExists(Name))
        return;
    std::vector<std::string> Read;
    try {
        Read = SplitList(Registry.ReadString(Name), Extensions);
    } catch (const std::exception&) {
        WarnDefault(Registry, Name, "is not text", Joined(List));
        return;
    }
    if (Read.empty())
        WarnDefault(Registry, Name, "lists nothing", Joined(List));
    else
        List = std::move(Read);
}

void ReadSwitch(const TRegistry& Registry, const std::string& Name, bool& Value) {
    if (!Registry.ValueExists(Name))
        return;
    try {
        Value = Registry.ReadInteger(Name) != 0;
    } catch (const std::exception&) {
        WarnDefault(Registry, Name, "is not a dword", Value ? "1" : "0");
    }
}

void ReadSeconds(const TRegistry& Registry, const std::string& Name, int& Seconds) {
    if (!Registry.ValueExists(Name))
        return;
    try {
        // Beyond three weeks is as good as never, and stays within a timer's reach.
        Seconds = static_cast<int>(std::min<std::uint32_t>(Registry.ReadInteger(Name), 1814400));
    } catch (const std::exception&) {
        WarnDefault(Registry, Name, "is not a dword", std::to_string(Seconds));
    }
}

TLibrarySettings ReadLibrarySettings(const TRegistry& Registry) {
    TLibrarySettings Settings;
    ReadList(Registry, "SongTypes", true, Settings.SongTypes);
    ReadList(Registry, "CoverFiles", false, Settings.CoverFiles);
    ReadSwitch(Registry, "EmbeddedCovers", Settings.EmbeddedCovers);
    ReadSwitch(Registry, "DiscFolders", Settings.DiscFolders);
    return Settings;
}

} // namespace

void TfrmTunlaMainForm::FormCreate(QObject*) {
    std::exception_ptr Error;
    TRegistry Registry;
    // Read access only: a user who may not write the machine's settings still gets them.
    int SaverSeconds = TScreenSaver::DefaultSeconds;
    if (Registry.OpenKeyReadOnly("Software\\Tunla\\")) {
        FLibrary = std::make_unique<TMusicLibrary>(ReadMusicRoot(Registry, Error),
                                                   ReadLibrarySettings(Registry));
        ReadSeconds(Registry, "ScreenSaverSeconds", SaverSeconds);
    } else
        FLibrary = std::make_unique<TMusicLibrary>(".");
    FSaver->SetTimeout(SaverSeconds);
    Player->move(-200, -200);
    if (Error)
        std::rethrow_exception(Error);
}

TSongNames TfrmTunlaMainForm::NamesOf(const std::string& FileName) const {
    return FLibrary ? SongNamesOf(FileName, FLibrary->GetPath()) : SongNamesOf(FileName);
}

const std::string& TfrmTunlaMainForm::ArtFileOf(const std::string& AlbumPath) const {
    // Looked up once an album: this runs at every change of what plays, once a second.
    if (FLibrary && FArtFor != AlbumPath) {
        FArtFor = AlbumPath;
        const TAlbumCover Found = TCoverSearch{FArtFor, FLibrary->SharedSettings()}.Find();
        const QFileInfo Cover(QFile::decodeName(Found.CoverFile.c_str()));
        FArtFile = !Found.CoverFile.empty() && Cover.isFile()
                       ? Cover.absoluteFilePath().toStdString()
                       : std::string();
    }
    return FArtFile;
}

std::array<TfrmBase*, 4> TfrmTunlaMainForm::AllScreens() {
    return {this, frmAlbumList, frmPlayAlbum, frmArtistList};
}

void TfrmTunlaMainForm::FormDestroy(QObject*) {
    FSaver->Wake();
    FLibrary.reset();
}

void TfrmTunlaMainForm::TVButton1ButtonPress(QObject*) {
    if (!frmArtistList)
        return;
    frmArtistList->SetLibrary(FLibrary.get());
    frmArtistList->Show();
}

void TfrmTunlaMainForm::paintEvent(QPaintEvent* Event) {
    TfrmBase::paintEvent(Event);
    // Once the first frame is out (the timer runs after this frame's flush), the background of
    // the screen MUSIC opens is decoded on the side, so that this key's frame need not.
    if (!std::exchange(FPainted, true))
        QTimer::singleShot(0, this, [] {
            if (frmArtistList)
                frmArtistList->GetBackImage()->DecodeAhead();
        });
}

void TfrmTunlaMainForm::PlayFile(const std::string& FileName) {
    Player->SetFileName(FileName);
}

void TfrmTunlaMainForm::QueueNextFile(const std::string& FileName) {
    Player->SetNextFileName(FileName);
}

const std::string& TfrmTunlaMainForm::PlayingFile() const {
    static const std::string None;
    return Player->HasFile() ? Player->FileName() : None;
}

TNowPlaying TfrmTunlaMainForm::NowPlaying() const {
    TNowPlaying Now;
    Now.Active = Player->HasFile();
    if (!Now.Active)
        return Now;
    Now.Paused = Player->Paused();
    Now.Sounding = Player->Sounding();
    Now.FileName = Player->FileName();
    const TSongNames Names = NamesOf(Now.FileName);
    Now.Artist = DisplayName(Names.Artist);
    Now.Title = DisplayName(Names.Title);
    Now.Position = std::max(0, Player->PositionSeconds());
    Now.Duration = static_cast<int>(Player->Duration());
    return Now;
}

void TfrmTunlaMainForm::UpdateNowPlaying() {
    const TNowPlaying Now = NowPlaying();
    for (TfrmBase* Screen : AllScreens())
        if (Screen)
            Screen->ShowNowPlaying(Now);
    FSaver->ShowNowPlaying(Now, Now.Active ? ArtFileOf(NamesOf(Now.FileName).AlbumPath) : "");
    // Offered on the bus once the player runs: nothing of it delays the first picture.
    if (!FMpris && Player->Started())
        FMpris = std::make_unique<TMprisService>(this);
    // Once what this turn of the loop does is done: at a song's end the next one starts in the
    // same turn, and the desktop must not see a moment of "Stopped" between the two.
    if (FMpris && !std::exchange(FMprisUpdatePosted, true))
        QTimer::singleShot(0, this, [this] {
            FMprisUpdatePosted = false;
            if (FMpris)
                FMpris->StateChanged();
        });
}

TMprisState TfrmTunlaMainForm::MprisState() const {
    TMprisState State;
    // The volume is the player's with or without a song: the keys set it before one.
    State.Volume = Player->Volume() / 100.0;
    State.MaxVolume = Player->VolumeMax() / 100.0;
    if (!Player->HasFile())
        return State;
    State.Status = Player->Paused() ? TMprisState::Paused : TMprisState::Playing;
    State.TrackNumber = Player->FileCount();
    const TSongNames Names = NamesOf(Player->FileName());
    State.Title = Names.Title;
    State.Artist = Names.Artist;
    State.Album = Names.Album;
    State.ArtFile = ArtFileOf(Names.AlbumPath);
    State.LengthUs = static_cast<std::int64_t>(Player->Duration() * 1e6);
    // As last observed: asking mpv here would wait for it at every change while a song opens.
    State.PositionUs = std::int64_t{std::max(0, Player->PositionSeconds())} * 1'000'000;
    // What follows is what waits in the player: the song after the highlighted row.
    State.CanGoNext = !Player->NextFileName().empty();
    State.CanGoPrevious = State.CanPlay = State.CanPause = State.CanSeek = true;
    return State;
}

std::int64_t TfrmTunlaMainForm::MprisPositionUs() const {
    // Never waits on the player: a client may ask for it as fast as the bus carries calls.
    return static_cast<std::int64_t>(Player->EstimatedPosition() * 1e6);
}

void TfrmTunlaMainForm::MprisPlayPause() {
    MediaKeyPress(this, TMediaKey::PlayPause);
}

void TfrmTunlaMainForm::MprisPlay() {
    Player->SetPaused(false);
}

void TfrmTunlaMainForm::MprisPause() {
    Player->SetPaused(true);
}

void TfrmTunlaMainForm::MprisStop() {
    MediaKeyPress(this, TMediaKey::Stop);
}

void TfrmTunlaMainForm::MprisNext() {
    MediaKeyPress(this, TMediaKey::Next);
}

void TfrmTunlaMainForm::MprisPrevious() {
    MediaKeyPress(this, TMediaKey::Previous);
}

void TfrmTunlaMainForm::MprisSeek(std::int64_t OffsetUs) {
    Player->SeekBy(static_cast<double>(OffsetUs) / 1e6);
}

void TfrmTunlaMainForm::MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) {
    if (Player->HasFile() && TrackNumber == Player->FileCount())
        Player->SeekTo(static_cast<double>(PositionUs) / 1e6);
}

void TfrmTunlaMainForm::MprisSetVolume(double Volume) {
    Player->SetVolume(static_cast<int>(std::lround(Volume * 100)));
    if (FMpris)
        FMpris->StateChanged();
}

void TfrmTunlaMainForm::MediaKeyPress(QObject*, TMediaKey Key) {
    switch (Key) {
    case TMediaKey::PlayPause:
        Player->SetPaused(!Player->Paused());
        break;
    case TMediaKey::Stop:
        Player->Stop();
        break;
    case TMediaKey::Next:
        if (Player->HasFile() && OnTrackFinished)
            OnTrackFinished(Player);
        break;
    case TMediaKey::Previous:
        if (!Player->HasFile())
            break;
        // The first song has no row before it: it starts again.
        if (Player->Position() > 3 || !frmPlayAlbum || !frmPlayAlbum->PlayPrevious())
            Player->SeekTo(0);
        break;
    case TMediaKey::Forward:
        Player->SeekBy(10);
        break;
    case TMediaKey::Rewind:
        Player->SeekBy(-10);
        break;
    case TMediaKey::VolumeUp:
        ChangeVolume(5, false);
        break;
    case TMediaKey::VolumeDown:
        ChangeVolume(-5, false);
        break;
    case TMediaKey::Mute:
        ChangeVolume(0, true);
        break;
    case TMediaKey::Shuffle:
    case TMediaKey::Repeat:
        break;
    case TMediaKey::None:
        break;
    }
}

void TfrmTunlaMainForm::ChangeVolume(int Delta, bool ToggleMute) {
    if (!Player->Started()) {
        // The volume is worth setting before a song: the key starts the player, on the side so
        // that it never waits for libmpv to load, and acts once the player runs.
        FVolumeKeys.emplace_back(Delta, ToggleMute);
        Player->StartInBackground();
        return;
    }
    if (ToggleMute)
        Player->SetMuted(!Player->Muted());
    else {
        // A volume key also ends a mute, as on a television.
        if (Player->Muted())
            Player->SetMuted(false);
        Player->SetVolume(Player->Volume() + Delta);
    }
    if (!TForm::ShowingStack().empty())
        if (auto* Top = qobject_cast<TfrmBase*>(TForm::ShowingStack().back()))
            Top->ShowVolume(Player->Volume(), Player->VolumeMax(), Player->Muted());
}

void TfrmTunlaMainForm::PlayerPlayStateChange(QObject*, int OldState, int NewState) {
    if (OldState == 2 && NewState == 0 && OnTrackFinished)
        OnTrackFinished(Player);
}

void TfrmTunlaMainForm::PlayerPlayError(QObject*, const std::string& FileName) {
    const QString Note =
        QStringLiteral("Cannot play \u201c%1\u201d").arg(DisplayName(NamesOf(FileName).Title));
    for (TfrmBase* Screen : AllScreens())
        if (Screen)
            Screen->ShowPlayNote(Note);
    // The album goes on past a song that cannot be played, and stops once none is left to try.
    if (frmPlayAlbum && !frmPlayAlbum->SongFailed(FileName))
        return;
    if (OnTrackFinished)
        OnTrackFinished(Player);
}
