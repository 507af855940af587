#include "tunlaAlbumList.h"

#include "platform/base/Exceptions.h"
#include "platform/system/Memory.h"
#include "platform/toolkit/TextFit.h"
#include "tunlaPlayAlbum.h"

#include <QKeyEvent>
#include <QPainter>

TfrmAlbumList* frmAlbumList = nullptr;

TCoverButton::TCoverButton(TfrmAlbumList* Owner, TAlbumItem* Album)
    : TTVButton(Owner), FOwnerForm(Owner), FAlbum(Album) {
    FImage = CreateCoverImage();
    FNameLabel = CreateNameLabel();
    SetBounds(x(), y(), 170, 190);
    SetColor(clInactiveCaption);
    SetSelectedColor(clActiveCaption);
    hide();
}

TCoverButton::~TCoverButton() {
    delete FImage;
}

TImage* TCoverButton::CreateCoverImage() {
    // Empty until the grid loads the cover, when its page comes near the view.
    auto* Image = new TImage(this);
    Image->setGeometry(10, 10, 150, 150);
    Image->SetStretch(true);
    Image->OnLoad = TNotifyEvent(FOwnerForm, &TfrmAlbumList::CoverLoaded);
    return Image;
}

QLabel* TCoverButton::CreateNameLabel() {
    auto* Label = new QLabel(this);
    Label->setGeometry(10, 161, 150, 29);
    // A name is shown as listed: "<b>" or "&amp;" are characters of it, not markup.
    Label->setTextFormat(Qt::PlainText);
    // One line: a name too long for the tile ends in an ellipsis rather than being cut off.
    Label->setText(ElideAtWord(DisplayName(FAlbum->FName), Label->fontMetrics(), Label->width()));
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return Label;
}

namespace {

// The play marker on a cover: the list's marker on a dark disc in the cover's top right corner,
// large enough to be seen from the sofa over any cover.
class TCoverPlayMark : public QWidget {
public:
    static constexpr int Side = 30;
    explicit TCoverPlayMark(QWidget* Parent) : QWidget(Parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(160 - Side - 5, 15, Side, Side);
    }
    TListMarker Marker = TListMarker::Playing;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(QColor(12, 13, 22, 210));
        Painter.drawEllipse(QRectF(rect()));
        const int Glyph = Side * 7 / 15;
        // A triangle looks centred a little right of the disc's middle.
        const int Left = (Side - Glyph) / 2 + (Marker == TListMarker::Paused ? 0 : 2);
        DrawPlayMarker(Painter, QRect(Left, (Side - Glyph) / 2, Glyph, Glyph),
                       Marker == TListMarker::Paused, Qt::white);
    }
};

// The page number and the pages, right of the tiles' last column, beside the ">>" button.
constexpr QRect PageLabelPlace(590, 510, 140, 33);

} // namespace

void TCoverButton::SetPlayMarker(TListMarker Marker) {
    if (Marker == FMarker)
        return;
    FMarker = Marker;
    if (!FPlayMark && Marker != TListMarker::None)
        FPlayMark = new TCoverPlayMark(this);
    if (!FPlayMark)
        return;
    static_cast<TCoverPlayMark*>(FPlayMark)->Marker = Marker;
    FPlayMark->setVisible(Marker != TListMarker::None);
    FPlayMark->raise();
    FPlayMark->update();
}

TfrmAlbumList::TfrmAlbumList(QWidget* Parent)
    : TfrmBase(Parent),
      FJumps(
          nullptr, [this](int Row) { return DisplayName(FArtist->GetItem(Row)->FName); }, this) {
    Ui::frmAlbumList::setupUi(this);
    QFont ScreenFont = font();
    ScreenFont.setPixelSize(18);
    setFont(ScreenFont);
    QPalette Colors = palette();
    Colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(Colors);
    bPrev->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::bPrevButtonPress);
    bNext->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::bNextButtonPress);
    bPrev->OnSelect = TNotifyEvent(this, &TfrmAlbumList::PageButtonSelect);
    bNext->OnSelect = TNotifyEvent(this, &TfrmAlbumList::PageButtonSelect);
    OnDestroy = TNotifyEvent(this, &TfrmAlbumList::FormDestroy);
    OnHide = TNotifyEvent(this, &TfrmAlbumList::FormHide);
    KeepBelow(lArtistName, lAlbumName);
    FPageLabel = new QLabel(this);
    FPageLabel->setGeometry(PageLabelPlace);
    FPageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPageLabel->setTextFormat(Qt::PlainText);
    FPageLabel->hide();
}

void TfrmAlbumList::SetAlbumNameLit(bool Lit) {
    if (Lit == FAlbumNameLit)
        return;
    FAlbumNameLit = Lit;
    lAlbumName->setStyleSheet(Lit ? QStringLiteral("font: 23px \"Trebuchet MS\"; color: white;")
                                  : QStringLiteral("font: 23px \"Trebuchet MS\"; color: "
                                                   "rgba(255, 255, 255, 100);"));
}

void TfrmAlbumList::PageButtonSelect(QObject* Sender) {
    if (static_cast<TCustomTVControl*>(Sender)->Selected())
        SetAlbumNameLit(false);
}

void TfrmAlbumList::ShowNowPlaying(const TNowPlaying& Now) {
    TfrmBase::ShowNowPlaying(Now);
    // Once a second: the album is worked out only when the song changes.
    const std::string File = Now.Active ? Now.FileName : std::string();
    if (File != FPlayingFile) {
        FPlayingFile = File;
        FPlayingAlbum = File.empty() || !FArtist
                            ? std::string()
                            : SongNamesOf(File, FArtist->FLibrary->GetPath()).AlbumPath;
    }
    const TListMarker Marker = !Now.Active  ? TListMarker::None
                               : Now.Paused ? TListMarker::Paused
                                            : TListMarker::Playing;
    FPlayingMarker = Marker;
    for (const auto& [Index, Tile] : FCovers)
        MarkPlayingCover(Tile.get());
}

void TfrmAlbumList::MarkPlayingCover(TCoverButton* Tile) const {
    const bool Plays = !FPlayingAlbum.empty() && Tile->FAlbum->GetPath() == FPlayingAlbum;
    Tile->SetPlayMarker(Plays ? FPlayingMarker : TListMarker::None);
}

void TfrmAlbumList::FormHide(QObject*) {
    // Back on the artists: no album of this artist will be opened from here, so the pictures
    // read from its songs go; the tiles stay, with their covers decoded, until the grid is
    // bound again.
    ForgetCoverBytes(-1);
}

void TfrmAlbumList::FormDestroy(QObject*) {
    Background::Cancel(std::exchange(FAheadTicket, 0));
    DropCovers();
    FLoading.clear();
    FDecoded.clear();
    FAlbumCount = 0;
}

void TfrmAlbumList::SetArtist(TArtistItem* Artist) {
    // Nothing may point at the artist's albums when the rescan destroys them.
    if (frmPlayAlbum)
        frmPlayAlbum->LetGoOf(Artist);
    ClearCovers();
    FSelectedIndex = -1;
    FArtist = Artist;
    FJumps.Rules().SetArticles(FArtist->FLibrary->GetSettings().IgnoreArticles);
    // What plays is found in the library the artist belongs to.
    FPlayingAlbum = FPlayingFile.empty()
                        ? std::string()
                        : SongNamesOf(FPlayingFile, FArtist->FLibrary->GetPath()).AlbumPath;
    lArtistName->setText(
        ElideAtWord(DisplayName(FArtist->FName), lArtistName->fontMetrics(), lArtistName->width()));
    // An artist without albums selects no tile, so no album name of the last artist may stay.
    lAlbumName->clear();
    // Where the tiles go.
    ReadFolder(FArtist, QRect(250, 100, 530, 390), [this] {
        FillCovers();
        ShowPage(0);
        SelectCover(0);
    });
    // No page of the artist before to turn to meanwhile.
    if (Waiting()) {
        bPrev->hide();
        bNext->hide();
        FPageLabel->hide();
    }
}

void TfrmAlbumList::Unbind() {
    if (isVisible())
        Hide();
    AbandonRead();
    ClearCovers();
    FSelectedIndex = -1;
    FArtist = nullptr;
}

void TfrmAlbumList::ShowAlbum(TAlbumItem* Album) {
    TArtistItem* Artist = Album->FArtist;
    if (Artist != FArtist || Waiting()) {
        AbandonRead();
        ClearCovers();
        FSelectedIndex = -1;
        FArtist = Artist;
        lArtistName->setText(DisplayName(FArtist->FName));
        lAlbumName->clear();
        FillCovers();
    }
    for (int I = 0; I < CoverCount(); ++I) {
        if (FArtist->GetItem(I) != Album)
            continue;
        ShowPage(I / CoversPerPage);
        SelectCover(I);
        // The screen lies beneath another: its focus goes to the tile once it is on top again.
        SetActiveControl(Cover(I));
        return;
    }
}

void TfrmAlbumList::FillCovers() {
    // The old tiles' loads end with them.
    const bool Had = CoverCount() > 0;
    ClearCovers();
    if (Had)
        ReturnFreedMemory();
    FAlbumCount = FArtist->GetCount();
    FCoverFailed.assign(FAlbumCount, false);
    FJumps.Rules().SetRows(FAlbumCount);
}

TCoverButton* TfrmAlbumList::Cover(int Index) {
    if (Index < 0 || Index >= FAlbumCount)
        throw EListError(FormatMessage("List index out of bounds (%d)", Index));
    std::unique_ptr<TCoverButton>& Tile = FCovers[Index];
    if (!Tile) {
        Tile = std::make_unique<TCoverButton>(this, FArtist->GetItem(Index));
        Tile->FCoverFailed = FCoverFailed[Index];
        Tile->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::CoverButtonPress);
        Tile->OnSelect = TNotifyEvent(this, &TfrmAlbumList::CoverSelect);
        MarkPlayingCover(Tile.get());
    }
    return Tile.get();
}

void TfrmAlbumList::ShowPage(int Page) {
    HideAllCovers();
    if (Page < 0)
        Page = 0;
    if (Page >= PageCount())
        Page = PageCount() - 1;
    FPage = Page;
    DropFarCovers();
    const int First = Page * CoversPerPage;
    for (int I = std::max(First, 0); I < CoverCount() && I - First < CoversPerPage; ++I) {
        TCoverButton* Tile = Cover(I);
        Tile->hide();
        Tile->SetBounds(((I - First) % 3) * 180 + 250, ((I - First) / 3) * 200 + 100, 170, 190);
        Tile->show();
    }
    // The selection moves to a tile before a page button that held it can be hidden.
    SelectCover(First);
    bPrev->setVisible(FPage > 0);
    bNext->setVisible(FPage < PageCount() - 1);
    FPageLabel->setText(QStringLiteral("%1 / %2").arg(FPage + 1).arg(PageCount()));
    FPageLabel->setVisible(PageCount() > 1);
    LoadCovers();
}

void TfrmAlbumList::JumpTo(int Index) {
    if (Index < 0 || Index >= CoverCount())
        return;
    // The arrows move the selection without SelectCover, which clears only the tile it chose.
    for (const auto& [I, Tile] : FCovers)
        if (I != FSelectedIndex && Tile->Selected())
            Tile->SetSelected(false);
    if (Index / CoversPerPage != FPage)
        ShowPage(Index / CoversPerPage);
    SelectCover(Index);
}

void TfrmAlbumList::keyPressEvent(QKeyEvent* Event) {
    // Left and Right stay the spatial moves among the tiles.
    if (const auto Jump = FJumps.Key(*Event, FSelectedIndex, false)) {
        if (Jump->Row >= 0)
            JumpTo(Jump->Row);
        FJumps.ShowBadge(Jump->Badge, TileArea());
        Event->accept();
        return;
    }
    TfrmBase::keyPressEvent(Event);
}

void TfrmAlbumList::SelectCover(int Index) {
    // A tile dropped since it was selected went with its selection.
    if (const auto Was = FCovers.find(FSelectedIndex); Was != FCovers.end())
        Was->second->SetSelected(false);
    bPrev->SetSelected(false);
    bNext->SetSelected(false);
    // An artist without albums has no tile to select.
    if (Index < 0 || Index >= CoverCount()) {
        FSelectedIndex = -1;
        return;
    }
    Cover(Index)->SetSelected(true);
    FSelectedIndex = Index;
}

int TfrmAlbumList::PageCount() const {
    return CoverCount() / CoversPerPage + (CoverCount() % CoversPerPage > 0 ? 1 : 0);
}

void TfrmAlbumList::HideAllCovers() {
    for (const auto& [Index, Tile] : FCovers)
        Tile->hide();
}

void TfrmAlbumList::CoverSelect(QObject* Sender) {
    auto* Tile = static_cast<TCoverButton*>(Sender);
    if (Tile->Selected())
        SetAlbumNameLit(true);
    lAlbumName->setText(FitToLines(lAlbumName, DisplayName(Tile->FAlbum->FName)));
    // The album selected may be opened next: a source that gains by it reads it now.
    if (!Tile->Selected())
        return;
    if (std::function<void()> Ahead =
            Tile->FAlbum->Library().Source().ReadAhead(Tile->FAlbum->GetPath())) {
        Background::Cancel(FAheadTicket);
        FAheadTicket = Background::Run(this, [Ahead = std::move(Ahead)] {
            Ahead();
            return Background::TAnswer();
        });
    }
}

void TfrmAlbumList::CoverButtonPress(QObject* Sender) {
    frmPlayAlbum->Show();
    frmPlayAlbum->SetAlbum(static_cast<TCoverButton*>(Sender)->FAlbum);
}

void TfrmAlbumList::bPrevButtonPress(QObject*) {
    ShowPage(FPage - 1);
}

void TfrmAlbumList::bNextButtonPress(QObject*) {
    ShowPage(FPage + 1);
}

void TfrmAlbumList::LoadCovers() {
    // Only the few tiles near the view are looked at, never the whole artist.
    std::erase_if(FLoading, [this](int I) {
        if (Near(I, LoadedPages))
            return false;
        FCovers.at(I)->FImage->CancelLoad();
        return true;
    });
    ForgetCoverBytes(LoadedPages);
    for (const int Page : {FPage, FPage + 1, FPage - 1}) {
        const int First = Page * CoversPerPage;
        for (int I = std::max(First, 0); I < std::min(First + CoversPerPage, CoverCount()); ++I) {
            if (static_cast<int>(FLoading.size()) >= MaxLoads)
                return;
            if (FCoverFailed[I])
                continue;
            TCoverButton* Tile = Cover(I);
            if (Tile->FImage->HasPicture())
                continue;
            Tile->FImage->LoadAsync(Tile->FAlbum->CoverDecoder(false));
            FLoading.push_back(I);
        }
    }
}

void TfrmAlbumList::ForgetCoverBytes(int Pages) {
    for (const int I : FDecoded)
        if (Pages < 0 || !Near(I, Pages))
            FCovers.at(I)->FAlbum->ForgetCoverPicture();
}

void TfrmAlbumList::ClearCovers() {
    ForgetCoverBytes(-1);
    DropCovers();
    FLoading.clear();
    FDecoded.clear();
    FCoverFailed.clear();
    FAlbumCount = 0;
    FJumps.Rules().SetRows(0);
}

void TfrmAlbumList::DropCovers() {
    // The last album's first, as the other owning lists do.
    while (!FCovers.empty())
        FCovers.erase(std::prev(FCovers.end()));
}

void TfrmAlbumList::DropFarCovers() {
    // Only the tiles made are looked at, never the whole artist. A tile's load ends with it.
    const auto Far = [this](int I) { return !Near(I, KeptPages); };
    for (const int I : FDecoded)
        if (Far(I))
            FCovers.at(I)->FAlbum->ForgetCoverPicture();
    std::erase_if(FLoading, Far);
    std::erase_if(FDecoded, Far);
    std::erase_if(FCovers, [&](const auto& Tile) { return Far(Tile.first); });
}

void TfrmAlbumList::CoverLoaded(QObject* Sender) {
    const auto It = std::find_if(FLoading.begin(), FLoading.end(),
                                 [&](int I) { return FCovers.at(I)->FImage == Sender; });
    if (It == FLoading.end())
        return;
    TCoverButton* Tile = FCovers.at(*It).get();
    if (Tile->FImage->Bitmap().isNull()) {
        // Silently: the tile keeps its fill colour.
        Tile->FCoverFailed = true;
        FCoverFailed[*It] = true;
    } else {
        FDecoded.push_back(*It);
    }
    FLoading.erase(It);
    LoadCovers();
}
