#include "tunlaMainForm.h"

#include "platform/pictures/Picture.h"
#include "platform/system/ConfigFile.h"
#include "platform/system/Registry.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaPictureFolders.h"
#include "tunlaPictureGrid.h"
#include "tunlaPictureView.h"
#include "tunlaPlayAlbum.h"
#include "tunlaPlayVideo.h"
#include "tunlaVideoFolders.h"
#include "tunlaVideoList.h"
#include "uServerLib.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>

TfrmTunlaMainForm* frmTunlaMainForm = nullptr;

TfrmTunlaMainForm::TfrmTunlaMainForm(QWidget* Parent)
    : TfrmBase(Parent), FPlayback(std::make_unique<TPlayback>()),
      OnTrackFinished(FPlayback->OnTrackFinished) {
    Ui::frmTunlaMainForm::setupUi(this);
    // Decoded on the side while the other screens are made, so that the first frame need not.
    BackImage->DecodeAhead();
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
    TVButton2->OnButtonPress = TNotifyEvent(this, &TfrmTunlaMainForm::TVButton2ButtonPress);
    TVButton3->OnButtonPress = TNotifyEvent(this, &TfrmTunlaMainForm::TVButton3ButtonPress);
    FPlayback->SetPlayer(Player, this);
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
    if (Application && Application->OnMediaKey.Data() == this) {
        Application->OnMediaKey = {};
        Application->SetKeyFilter({});
    }
}

// Index must be 0, 1 or 2; it is not checked.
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

// Whether a list's item names a plain thing: a file name for a cover (no folder, no wildcard),
// an extension for a song type (nor a dot or a blank: it is what follows a name's last dot).
bool PlainItem(const std::string& Item, bool Extension) {
    if (Item == "." || Item == "..")
        return false;
    return Item.find_first_of(Extension ? "/\\*?. \t" : "/\\*?") == std::string::npos;
}

// Items between ";" or ","; blanks around an item and empty items do not count, nor does a
// "*." or "." before an extension. An item that is still no plain name is said on standard error
// and left out; the rest of the list holds.
std::vector<std::string> SplitList(const TRegistry& Registry, const std::string& Name,
                                   const std::string& Text, bool Extensions) {
    std::vector<std::string> Items;
    std::string::size_type Start = 0;
    for (;;) {
        const auto End = Text.find_first_of(";,", Start);
        std::string Item = Text.substr(Start, End == std::string::npos ? End : End - Start);
        const auto First = Item.find_first_not_of(" \t");
        Item = First == std::string::npos
                   ? std::string()
                   : Item.substr(First, Item.find_last_not_of(" \t") - First + 1);
        const std::string Written = Item;
        if (Extensions && Item.starts_with("*."))
            Item.erase(0, 2);
        else if (Extensions && Item.starts_with('.'))
            Item.erase(0, 1);
        if (!Item.empty() && !PlainItem(Item, Extensions))
            std::cerr << "tunla: " << Registry.FileName().value_or("settings") << ": \"" << Name
                      << "\" names \"" << Written << "\", which is no "
                      << (Extensions ? "file extension" : "file name") << ", it is left out\n";
        else if (!Item.empty())
            Items.push_back(std::move(Item));
        if (End == std::string::npos)
            return Items;
        Start = End + 1;
    }
}

// A text value, if it is set; one of another type is said with the default it leaves.
std::optional<std::string> ReadText(const TRegistry& Registry, const std::string& Name,
                                    const std::string& Default) {
    if (!Registry.ValueExists(Name))
        return std::nullopt;
    try {
        return Registry.ReadString(Name);
    } catch (const std::exception&) {
        WarnDefault(Registry, Name, "is not text", Default);
        return std::nullopt;
    }
}

// A value set wrong is said on standard error and leaves its default: the box is MusicRoot's.
void ReadList(const TRegistry& Registry, const std::string& Name, bool Extensions,
              std::vector<std::string>& List) {
    const std::optional<std::string> Text = ReadText(Registry, Name, Joined(List));
    if (!Text)
        return;
    std::vector<std::string> Read = SplitList(Registry, Name, *Text, Extensions);
    if (Read.empty())
        WarnDefault(Registry, Name, "lists nothing", Joined(List));
    else
        List = std::move(Read);
}

void ReadSwitch(const TRegistry& Registry, const std::string& Name, bool& Value) {
    if (!Registry.ValueExists(Name))
        return;
    try {
        // A throw comes before the assignment, so the warning below still names the default.
        Value = Registry.ReadInteger(Name) != 0;
    } catch (const std::exception&) {
        WarnDefault(Registry, Name, "is not a dword", Value ? "1" : "0");
    }
}

// The limit is applied while the value is unsigned: 4294967295 becomes 1814400 instead of a
// negative int. As milliseconds that is 1814400000, which still fits a 32-bit int.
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

// A folder of pictures or videos: absent, empty or set wrong, its door on the menu stays shut.
std::unique_ptr<TMediaLibrary> ReadMediaLibrary(const TRegistry& Registry, const std::string& Name,
                                                std::vector<std::string> Types) {
    const std::optional<std::string> Root = ReadText(Registry, Name, "no folder");
    if (!Root || Root->empty())
        return nullptr;
    return std::make_unique<TMediaLibrary>(*Root, std::move(Types));
}

// Words to skip; nothing is skipped without them, so a list that names none is no mistake.
void ReadArticles(const TRegistry& Registry, const std::string& Name, TArticles& Articles) {
    if (!Registry.ValueExists(Name))
        return;
    try {
        Articles = TArticles::Parse(QString::fromStdString(Registry.ReadString(Name)));
    } catch (const std::exception&) {
        std::cerr << "tunla: " << Registry.FileName().value_or("settings") << ": \"" << Name
                  << "\" is not text, no words are skipped\n";
    }
}

// A text value that names one of a few choices; any other is said and leaves the default.
template <class T, class F>
void ReadChoice(const TRegistry& Registry, const std::string& Name, F Parse, const char* Problem,
                const char* Default, T& Value) {
    const std::optional<std::string> Text = ReadText(Registry, Name, Default);
    if (!Text)
        return;
    if (const auto Read = Parse(*Text))
        Value = *Read;
    else
        WarnDefault(Registry, Name, Problem, Default);
}

TPlaySettings ReadPlaySettings(const TRegistry& Registry) {
    TPlaySettings Settings;
    ReadChoice(Registry, "AfterAlbum", ParseAfterAlbum, "is none of Stop, NextAlbum, RandomAlbum",
               "Stop", Settings.AfterAlbum);
    ReadChoice(Registry, "ReplayGain", ParseReplayGain, "is none of Off, Track, Album, Auto", "Off",
               Settings.ReplayGain);
    ReadChoice(Registry, "ReplayGainPreamp", ParsePreamp,
               "is not a number of decibels from -150 to 150", "0", Settings.Preamp);
    return Settings;
}

TLibrarySettings ReadLibrarySettings(const TRegistry& Registry) {
    TLibrarySettings Settings;
    ReadList(Registry, "SongTypes", true, Settings.SongTypes);
    ReadList(Registry, "CoverFiles", false, Settings.CoverFiles);
    ReadSwitch(Registry, "EmbeddedCovers", Settings.EmbeddedCovers);
    ReadSwitch(Registry, "DiscFolders", Settings.DiscFolders);
    ReadArticles(Registry, "IgnoreArticles", Settings.IgnoreArticles);
    return Settings;
}

/// The music server the settings name; nothing without "ServerUrl", or with it empty.
std::optional<TSubsonicAccount> ReadServer(const TRegistry& Registry) {
    const auto Text = [&Registry](const std::string& Name) {
        return ReadText(Registry, Name, "nothing").value_or(std::string());
    };
    TSubsonicAccount Account{Text("ServerUrl"), Text("ServerUser"), Text("ServerPassword"),
                             Text("ServerApiKey")};
    if (Account.Url.empty())
        return std::nullopt;
    const std::string File = Registry.FileName().value_or("settings");
    // The artist list says so too, where the television's owner looks.
    if (!IsServerAddress(Account.Url))
        std::cerr << "tunla: " << File << ": \"ServerUrl\" is not an http:// or https:// address\n";
    // As ssh does for a key: said, not refused. Only the file's name is said.
    if (!Account.Password.empty() || !Account.ApiKey.empty())
        if (const std::optional<unsigned> Mode = ReadableByOthers(File)) {
            char Octal[8];
            std::snprintf(Octal, sizeof Octal, "%04o", *Mode);
            std::cerr << "tunla: " << File << ": it holds the music server's "
                      << (Account.ApiKey.empty() ? "password" : "API key")
                      << ", yet every user may read it (permissions " << Octal
                      << "); chmod o-r it\n";
        }
    return Account;
}

} // namespace

void TfrmTunlaMainForm::FormCreate(QObject*) {
    std::exception_ptr Error;
    TRegistry Registry;
    // Read access only: a user who may not write the machine's settings still gets them.
    int SaverSeconds = TScreenSaver::DefaultSeconds;
    if (Registry.OpenKeyReadOnly("Software\\Tunla\\")) {
        TLibrarySettings Settings = ReadLibrarySettings(Registry);
        if (std::optional<TSubsonicAccount> Server = ReadServer(Registry)) {
            std::string Root = TServerSource::RootOf(Server->Url);
            FLibrary = std::make_unique<TMusicLibrary>(
                std::move(Root), Settings,
                std::make_unique<TServerSource>(std::move(*Server), Settings));
        } else
            FLibrary = std::make_unique<TMusicLibrary>(ReadMusicRoot(Registry, Error),
                                                       std::move(Settings));
        ReadSeconds(Registry, "ScreenSaverSeconds", SaverSeconds);
        FPictures = ReadMediaLibrary(Registry, "PicturesRoot", PictureTypes());
        std::vector<std::string> VideoTypes{"mp4", "mkv", "avi", "webm", "mov", "m4v"};
        ReadList(Registry, "VideoTypes", true, VideoTypes);
        FVideos = ReadMediaLibrary(Registry, "VideosRoot", std::move(VideoTypes));
        int Slide = FSlideSeconds;
        ReadSeconds(Registry, "SlideSeconds", Slide);
        if (Slide > 0)
            FSlideSeconds = Slide;
        else
            WarnDefault(Registry, "SlideSeconds", "is 0", std::to_string(FSlideSeconds));
        ReadSwitch(Registry, "LetterJump", FLetterJump);
        FPlayback->SetPlaySettings(ReadPlaySettings(Registry));
    } else
        FLibrary = std::make_unique<TMusicLibrary>(".");
    FSaver->SetTimeout(SaverSeconds);
    FPlayback->SetLibrary(FLibrary.get());
    FPlayback->LoadState(StateFilePath("state"));
    Player->move(-200, -200);
    if (Error)
        std::rethrow_exception(Error);
}

std::vector<TfrmBase*> TfrmTunlaMainForm::AllScreens() {
    std::vector<TfrmBase*> Screens;
    for (TfrmBase* Screen : std::initializer_list<TfrmBase*>{
             this, frmAlbumList, frmPlayAlbum, frmArtistList, frmPictureFolders, frmPictureGrid,
             frmPictureView, frmVideoFolders, frmVideoList, frmPlayVideo})
        if (Screen)
            Screens.push_back(Screen);
    return Screens;
}

void TfrmTunlaMainForm::MediaKeyPress(QObject* Sender, TMediaKey Key) {
    if (!TForm::ShowingStack().empty())
        if (auto* Top = qobject_cast<TfrmBase*>(TForm::ShowingStack().back()))
            if (Top->TakeMediaKey(Key))
                return;
    FPlayback->MediaKeyPress(Sender, Key);
}

// The playback holds a plain pointer to the library, so it must let go before the library is
// destroyed.
void TfrmTunlaMainForm::FormDestroy(QObject*) {
    FSaver->Wake();
    FPlayback->SaveState();
    FPlayback->SetLibrary(nullptr);
    FLibrary.reset();
}

void TfrmTunlaMainForm::TVButton1ButtonPress(QObject*) {
    if (!frmArtistList)
        return;
    // Lists the music root afresh at each press. This may take up to ReadGraceMs before returning,
    // so a folder that answers in time has its lines in place when the screen shows.
    frmArtistList->SetLibrary(FLibrary.get());
    frmArtistList->Show();
}

void TfrmTunlaMainForm::TVButton2ButtonPress(QObject*) {
    if (!FVideos || !Application)
        return;
    if (!frmVideoFolders) {
        Application->CreateForm(frmVideoFolders);
        Application->CreateForm(frmVideoList);
        Application->CreateForm(frmPlayVideo);
    }
    frmVideoFolders->SetLibrary(FVideos.get());
    frmVideoFolders->Show();
}

void TfrmTunlaMainForm::TVButton3ButtonPress(QObject*) {
    if (!FPictures || !Application)
        return;
    // Made at the first press: without the settings that open this door the program makes
    // only the screens the menu always leads to.
    if (!frmPictureFolders) {
        Application->CreateForm(frmPictureFolders);
        Application->CreateForm(frmPictureGrid);
        Application->CreateForm(frmPictureView);
    }
    frmPictureFolders->SetLibrary(FPictures.get());
    frmPictureFolders->Show();
}

void TfrmTunlaMainForm::paintEvent(QPaintEvent* Event) {
    TfrmBase::paintEvent(Event);
    // Once the first frame is out (the timer runs after this frame's flush), the background of
    // the screen MUSIC opens is decoded on the side, so that this key's frame need not.
    if (!std::exchange(FPainted, true))
        QTimer::singleShot(0, this, [] {
            // Looked up when the timer fires, not when it is set, since the screen may not exist
            // at either moment.
            if (frmArtistList)
                frmArtistList->GetBackImage()->DecodeAhead();
        });
}

void TfrmTunlaMainForm::NowPlayingChanged(const TNowPlaying& Now) {
    for (TfrmBase* Screen : AllScreens())
        Screen->ShowNowPlaying(Now);
    FSaver->ShowNowPlaying(Now, FPlayback->CoverFileOf(Now.FileName));
}

void TfrmTunlaMainForm::PlayNoteChanged(const QString& Note, bool Unplayable) {
    for (TfrmBase* Screen : AllScreens())
        Screen->ShowPlayNote(Note, Unplayable);
}

// Unlike the song and the notes, the volume goes only to the topmost screen, and nowhere if that
// is not a TfrmBase.
void TfrmTunlaMainForm::VolumeChanged(int Volume, int Max, bool Muted) {
    if (!TForm::ShowingStack().empty())
        if (auto* Top = qobject_cast<TfrmBase*>(TForm::ShowingStack().back()))
            Top->ShowVolume(Volume, Max, Muted);
}

// Without an album screen the answer is true, whereas PlayPrevious then answers false.
bool TfrmTunlaMainForm::SongFailed(const std::string& FileName) {
    return !frmPlayAlbum || frmPlayAlbum->SongFailed(FileName);
}

bool TfrmTunlaMainForm::PlayPrevious() {
    return frmPlayAlbum && frmPlayAlbum->PlayPrevious();
}

void TfrmTunlaMainForm::QueueFollowing() {
    if (frmPlayAlbum)
        frmPlayAlbum->QueueFollowing();
}

bool TfrmTunlaMainForm::NextPlays() {
    return frmPlayAlbum && frmPlayAlbum->NextPlays();
}

bool TfrmTunlaMainForm::Resume(const TResumeState& State) {
    if (!frmPlayAlbum || !FLibrary)
        return false;
    // Shown before the album is bound: covering a screen that waits for a listing makes it drop
    // that answer, which could otherwise rebuild folders the album screen uses. If the resume is
    // refused, the screen is closed again.
    frmPlayAlbum->Show();
    // The callback keeps its own copy of the file name, because State is a reference that need not
    // outlive this call.
    if (frmPlayAlbum->ResumeAlbum(FLibrary.get(), State.AlbumPath, State.SongFile, State.Position,
                                  [this, File = State.SongFile] {
                                      std::cerr << "tunla: " << File
                                                << " is no longer in the music folder\n";
                                      NowPlayingChanged(FPlayback->NowPlaying());
                                  }))
        return true;
    frmPlayAlbum->Close();
    return false;
}
