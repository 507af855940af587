#include "tunlaPlayAlbum.h"

#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"

#include <memory>
#include <utility>

TfrmPlayAlbum* frmPlayAlbum = nullptr;

namespace {

// The longest the cover waits for the first song's sound (an audio device can be slow to open).
constexpr int CoverWaitMs = 300;

TPlayback& Playback() {
    return *frmTunlaMainForm->GetPlayback();
}

} // namespace

TfrmPlayAlbum::TfrmPlayAlbum(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmPlayAlbum::setupUi(this);
    SetListLook(lbSongList);
    lbSongList->OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmPlayAlbum::lbSongListKeyDown);
    lbSongList->OnSelectionChange = TNotifyEvent(this, &TfrmPlayAlbum::lbSongListSelectionChange);
    SetActiveControl(lbSongList);
    OnHide = TNotifyEvent(this, &TfrmPlayAlbum::FormHide);
    // Under the cover, where the screen has nothing else.
    FPanel = new TNowPlayingPanel(this);
    FPanel->move(16, 412);
    // Above the cover, left of the names: three lines, as much as one across the screen.
    FPlayNote->SetPlace(QRect(16, 8, 304, 92));
    // Part of the background: beneath every control.
    FUntitledCorner = new TImage(BackImage);
    FUntitledCorner->setGeometry(0, 0, 320, 160);
    FUntitledCorner->LoadFromResource(QStringLiteral(":/backgrounds/album-corner.jpg"));
    FUntitledCorner->hide();
    KeepBelow(lArtistName, lAlbumName);
}

int TfrmPlayAlbum::RowOf(const std::string& FileName) const {
    if (!FAlbum || FileName.empty())
        return -1;
    for (int I = 0; I < FAlbum->GetCount(); ++I)
        if (FAlbum->GetItem(I)->FFileName == FileName)
            return I;
    return -1;
}

int TfrmPlayAlbum::PlayingRow() const {
    return RowOf(Playback().PlayingFile());
}

bool TfrmPlayAlbum::SongFailed(const std::string& FileName) {
    const int Row = RowOf(FileName);
    if (Row < 0)
        return true;
    lbSongList->SetLineMark(Row, TLineMark::Unplayable);
    FFailedRows.insert(Row);
    if (FFailedRows.size() < static_cast<size_t>(FAlbum->GetCount()))
        return true;
    // None is left to try: the album is over, and what follows an album may follow it.
    FFollower.Tried(FAlbum->GetPath());
    FAlbumFailed = Following(TSongEnd::AlbumFailed).Kind == TFollow::Album;
    return FAlbumFailed;
}

bool TfrmPlayAlbum::PlayPrevious() {
    if (PlayingRow() < 0)
        return false;
    const int Row = Playback().Order().Previous();
    if (Row < 0)
        return false;
    PlaySong(Row);
    if (!isVisible())
        FormHide(this);
    return true;
}

void TfrmPlayAlbum::ShowNowPlaying(const TNowPlaying& Now) {
    const int Row = Now.Active ? PlayingRow() : -1;
    if (Row < 0 || Now.Sounding)
        CoverArt->ReleaseLoad();
    // A song that sounds has played: the rows and albums that failed before it may be tried
    // again.
    if (Row >= 0 && Now.Sounding) {
        FFailedRows.clear();
        if (FFollower.Sounded())
            QueueFollowing();
    }
    lbSongList->SetMarker(Row, Now.Paused ? TListMarker::Paused : TListMarker::Playing);
    // A song of another album that plays on shows as it does on the other screens; the sleep
    // mark stays with the block.
    FPanel->Show(Now, Row >= 0, IsCovered());
    FUntitledCorner->setVisible(!FPanel->Playing());
    TNowPlaying Strip = Row >= 0 ? TNowPlaying() : Now;
    Strip.Sleep.clear();
    TfrmBase::ShowNowPlaying(Strip);
}

void TfrmPlayAlbum::CameOnTop() {
    TfrmBase::CameOnTop();
    FPanel->Refresh();
}

void TfrmPlayAlbum::ShowPlayNote(const QString& Note, bool Unplayable) {
    if (!Unplayable && IsPlayModeNote(Note) && GetTimeBar()->isVisibleTo(this))
        GetTimeBar()->ShowModeNote(Note);
    else
        TfrmBase::ShowPlayNote(Note, Unplayable);
}

void TfrmPlayAlbum::SetAlbum(TAlbumItem* Album) {
    BindAlbum(Album, [this] {
        PlaySong(0);
        // Nothing of this album plays: nothing to wait for.
        if (PlayingRow() < 0)
            CoverArt->ReleaseLoad();
    });
}

bool TfrmPlayAlbum::ResumeAlbum(TMusicLibrary* Library, const std::string& AlbumPath,
                                const std::string& FileName, double Position,
                                std::function<void()> Gone) {
    struct TResult {
        bool Returned = false;
        bool Found = true;
    };
    const auto Result = std::make_shared<TResult>();
    // Come late, an answer has nobody to tell that the song has gone but Gone.
    auto NotThere = [this, Result, Gone] {
        Result->Found = false;
        if (!Result->Returned)
            return;
        Close();
        if (Gone)
            Gone();
    };
    FindResumed(Library, AlbumPath, FileName, Position, NotThere);
    Result->Returned = true;
    return Result->Found;
}

void TfrmPlayAlbum::FindResumed(TMusicLibrary* Library, const std::string& AlbumPath,
                                const std::string& FileName, double Position,
                                const std::function<void()>& NotThere) {
    // The album as the library lists it now: a rescan destroys items, never paths. A folder
    // above it not listed yet is listed here, as the screens list theirs; nothing points into
    // a folder not listed, so taking its listing destroys nothing.
    const auto Again = [this, Library, AlbumPath, FileName, Position, NotThere] {
        FindResumed(Library, AlbumPath, FileName, Position, NotThere);
    };
    const TSongNames Names = SongNamesOf(FileName, Library->GetPath());
    ShowAlbumNames(Names.Artist, Names.Album);
    if (!Library->IsScanned()) {
        FAlbum = nullptr;
        lbSongList->Clear();
        ReadFolder(Library, lbSongList->geometry(), Again);
        return;
    }
    TArtistItem* Artist = nullptr;
    for (int I = 0; I < Library->GetCount() && !Artist; ++I)
        if (Library->GetItem(I)->FName == Names.Artist)
            Artist = Library->GetItem(I);
    if (!Artist) {
        NotThere();
        return;
    }
    if (!Artist->IsScanned()) {
        FAlbum = nullptr;
        lbSongList->Clear();
        ReadFolder(Artist, lbSongList->geometry(), Again);
        return;
    }
    for (int J = 0; J < Artist->GetCount(); ++J) {
        TAlbumItem* Album = Artist->GetItem(J);
        if (Album->GetPath() != AlbumPath)
            continue;
        BindAlbum(Album, [this, FileName, Position, NotThere] {
            PlaySong(RowOf(FileName), Position);
            if (PlayingRow() >= 0)
                return;
            CoverArt->ReleaseLoad();
            NotThere();
        });
        return;
    }
    NotThere();
}

void TfrmPlayAlbum::ShowAlbumNames(const std::string& Artist, const std::string& Album) {
    lArtistName->setText(FitToLines(lArtistName, DisplayName(Artist)));
    lAlbumName->setText(FitToLines(lAlbumName, DisplayName(Album)));
}

void TfrmPlayAlbum::BindAlbum(TAlbumItem* Album, std::function<void()> Filled) {
    // Unbound until its listing is there: nothing reads the songs it had before meanwhile.
    FAlbum = nullptr;
    FFailedRows.clear();
    FFollower.Forget();
    FPlayWhenFound = FAlbumFailed = false;
    FPanel->Reset();
    FUntitledCorner->show();
    // A song of the album bound before is no news for this one.
    FPlayNote->DropUnplayable();
    // Songs deleted since the album was last open must not be listed; the rows go before the
    // rescan destroys the songs they point at.
    lbSongList->Clear();
    lbSongList->SetJumpArticles(Album->GetSettings().IgnoreArticles);
    lbSongList->SetLetterJump(frmTunlaMainForm->FLetterJump);
    ShowAlbumNames(Album->FArtist->FName, Album->FName);
    ReadFolder(Album, lbSongList->geometry(), [this, Album, Filled = std::move(Filled)] {
        TakeAlbum(Album);
        Filled();
    });
    // No picture of the album shown before stays while this one is read.
    if (Waiting())
        CoverArt->Clear();
}

void TfrmPlayAlbum::TakeAlbum(TAlbumItem* Album) {
    FAlbum = Album;
    FillSongs();
    LoadCover();
    std::vector<std::string> Paths;
    for (int I = 0; I < FAlbum->GetCount(); ++I)
        Paths.push_back(FAlbum->GetItem(I)->FFileName);
    Playback().Order().SetSongs(std::move(Paths));
}

void TfrmPlayAlbum::Unbind() {
    if (isVisible())
        Hide();
    AbandonRead();
    lbSongList->Clear();
    FAlbum = nullptr;
    FFailedRows.clear();
    FFollower.Forget();
    FPlayWhenFound = FAlbumFailed = false;
}

void TfrmPlayAlbum::LetGoOf(const TArtistItem* Artist) {
    if (FAlbum && FAlbum->FArtist == Artist)
        Unbind();
    else
        FFollower.Forget(Artist);
}

void TfrmPlayAlbum::FollowAlbum(TAlbumItem* Album) {
    // Listed while the last song played: bound as it is, so that its first song, which waits in
    // the player, plays on from the queue without a break.
    AbandonRead();
    FFailedRows.clear();
    // A new binding as well: a song of the album that ended is no news for this one.
    FPlayNote->DropUnplayable();
    ShowAlbumNames(Album->FArtist->FName, Album->FName);
    TakeAlbum(Album);
    // Back leads to the grid of this album's artist, and from there to its line.
    if (frmAlbumList && frmAlbumList->isVisible())
        frmAlbumList->ShowAlbum(Album);
    if (frmArtistList && frmArtistList->isVisible())
        frmArtistList->ShowArtist(Album->FArtist);
    PlaySong(0);
}

void TfrmPlayAlbum::FillSongs() {
    lbSongList->Clear();
    lbSongList->BeginUpdate();
    for (int I = 0; I < FAlbum->GetCount(); ++I) {
        TSongItem* Song = FAlbum->GetItem(I);
        lbSongList->AddObject(DisplayName(Song->FTitle), Song);
    }
    lbSongList->EndUpdate();
}

void TfrmPlayAlbum::LoadCover() {
    // Read and decoded on another thread once the first song is heard: on a box of two cores
    // decoding it while the player opens the song delays the sound. The cover shown before goes
    // at once: an album whose cover cannot be loaded shows none, never another album's.
    CoverArt->LoadLater(FAlbum->CoverDecoder(true), CoverWaitMs, true);
}

void TfrmPlayAlbum::PlaySong(int Index, double Start) {
    // An unbound screen has no album to play from.
    if (!FAlbum || Index < 0 || Index >= FAlbum->GetCount())
        return;
    // The file goes to the player before the selection moves and the slot is armed, so a
    // player that refuses it leaves both as they were.
    Playback().PlayFile(FAlbum->GetItem(Index)->FFileName, Start);
    FPlayWhenFound = FAlbumFailed = false;
    Playback().Order().Play(Index);
    lbSongList->SetItemIndex(Index);
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent(this, &TfrmPlayAlbum::PlayNext);
    QueueFollowing();
}

TFollow TfrmPlayAlbum::Following(TSongEnd End) const {
    return WhatFollows(Playback().Order(), lbSongList->ItemIndex(), End,
                       Playback().PlaySettings().AfterAlbum, Playback().Sleep());
}

void TfrmPlayAlbum::PlayNext(QObject* Sender) {
    // A song that ended by itself is followed by the mode's pick; Next, or a song that cannot be
    // played, moves on even where the mode repeats the song.
    const TSongEnd End = std::exchange(FAlbumFailed, false) ? TSongEnd::AlbumFailed
                         : Sender == &Playback()            ? TSongEnd::Skipped
                                                            : TSongEnd::ByItself;
    const TFollow Follow = Following(End);
    if (Follow.Kind == TFollow::Song)
        PlaySong(Follow.Row);
    else if (Follow.Kind == TFollow::Album && FAlbum) {
        // Known by now unless the listings took longer than the last song: then it starts once
        // they are done.
        if (!FFollower.Find(FAlbum, Follow.After, [this] { FollowingFound(); }))
            FPlayWhenFound = true;
        else if (TAlbumItem* Album = FFollower.Album())
            FollowAlbum(Album);
    }
}

void TfrmPlayAlbum::FollowingFound() {
    if (!std::exchange(FPlayWhenFound, false)) {
        QueueFollowing();
        return;
    }
    if (TAlbumItem* Album = FFollower.Album())
        FollowAlbum(Album);
}

void TfrmPlayAlbum::FormHide(QObject*) {
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent();
    FFollower.Forget();
    FPlayWhenFound = FAlbumFailed = false;
    QueueFollowing();
}

void TfrmPlayAlbum::QueueFollowing() {
    std::string Next, Text;
    if (FAlbum && frmTunlaMainForm->OnTrackFinished.Data() == this &&
        lbSongList->ItemIndex() >= 0) {
        const TFollow Follow = Following(TSongEnd::ByItself);
        const auto Names = [](const TAlbumItem* Album) {
            return NextText(DisplayName(Album->FArtist->FName).toStdString(),
                            DisplayName(Album->FName).toStdString());
        };
        if (Follow.Kind == TFollow::Song) {
            Next = Playback().Order().Path(Follow.Row);
            if (Follow.AlbumEnds)
                Text = Names(FAlbum);
        } else if (Follow.Kind == TFollow::Album &&
                   FFollower.Find(FAlbum, Follow.After, [this] { FollowingFound(); })) {
            if (TAlbumItem* Album = FFollower.Album()) {
                Next = Album->GetItem(0)->FFileName;
                Text = Names(Album);
            }
        }
    }
    Playback().QueueNextFile(Next, Text);
}

bool TfrmPlayAlbum::NextPlays() const {
    return FAlbum && frmTunlaMainForm->OnTrackFinished.Data() == this &&
           Following(TSongEnd::Skipped).Kind != TFollow::Nothing;
}

void TfrmPlayAlbum::lbSongListSelectionChange(QObject*) {
    // The song that follows is the one after the row selected when a song ends.
    QueueFollowing();
}

void TfrmPlayAlbum::lbSongListKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN)
        PlaySong(lbSongList->ItemIndex());
}
