#include "tunlaAlbumList.h"

#include "platform/Memory.h"
#include "tunlaPlayAlbum.h"
#include "uAlbumCover.h"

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
    Label->setText(Label->fontMetrics().elidedText(DisplayName(FAlbum->FName), Qt::ElideRight,
                                                   Label->width()));
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return Label;
}

TfrmAlbumList::TfrmAlbumList(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmAlbumList::setupUi(this);
    QFont ScreenFont = font();
    ScreenFont.setPixelSize(18);
    setFont(ScreenFont);
    QPalette Colors = palette();
    Colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(Colors);
    bPrev->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::bPrevButtonPress);
    bNext->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::bNextButtonPress);
    OnCreate = TNotifyEvent(this, &TfrmAlbumList::FormCreate);
    OnDestroy = TNotifyEvent(this, &TfrmAlbumList::FormDestroy);
}

void TfrmAlbumList::FormCreate(QObject*) {
    FCovers = std::make_unique<TObjectList<TCoverButton>>();
}

void TfrmAlbumList::FormDestroy(QObject*) {
    FCovers.reset();
    FLoading.clear();
    FDecoded.clear();
}

void TfrmAlbumList::SetArtist(TArtistItem* Artist) {
    // Nothing may point at the artist's albums when the rescan destroys them.
    if (frmPlayAlbum && frmPlayAlbum->FAlbum && frmPlayAlbum->FAlbum->FArtist == Artist)
        frmPlayAlbum->Unbind();
    ClearCovers();
    FSelectedIndex = -1;
    FArtist = Artist;
    lArtistName->setText(DisplayName(FArtist->FName));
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

void TfrmAlbumList::FillCovers() {
    // The old tiles' loads end with them.
    const bool Had = CoverCount() > 0;
    ClearCovers();
    if (Had)
        ReturnFreedMemory();
    for (int I = 0; I < FArtist->GetCount(); ++I) {
        auto Cover = std::make_unique<TCoverButton>(this, FArtist->GetItem(I));
        Cover->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::CoverButtonPress);
        Cover->OnSelect = TNotifyEvent(this, &TfrmAlbumList::CoverSelect);
        FCovers->Add(std::move(Cover));
    }
}

void TfrmAlbumList::ShowPage(int Page) {
    HideAllCovers();
    if (Page < 0)
        Page = 0;
    if (Page >= PageCount())
        Page = PageCount() - 1;
    FPage = Page;
    const int First = Page * CoversPerPage;
    for (int I = std::max(First, 0); I < CoverCount() && I - First < CoversPerPage; ++I) {
        TCoverButton* Cover = FCovers->Get(I);
        Cover->hide();
        Cover->SetBounds(((I - First) % 3) * 180 + 250, ((I - First) / 3) * 200 + 100, 170, 190);
        Cover->show();
    }
    // The selection moves to a tile before a page button that held it can be hidden.
    SelectCover(First);
    bPrev->setVisible(FPage > 0);
    bNext->setVisible(FPage < PageCount() - 1);
    LoadCovers();
}

void TfrmAlbumList::SelectCover(int Index) {
    if (FSelectedIndex >= 0 && FSelectedIndex < CoverCount())
        FCovers->Get(FSelectedIndex)->SetSelected(false);
    bPrev->SetSelected(false);
    bNext->SetSelected(false);
    // An artist without albums has no tile to select.
    if (Index < 0 || Index >= CoverCount()) {
        FSelectedIndex = -1;
        return;
    }
    FCovers->Get(Index)->SetSelected(true);
    FSelectedIndex = Index;
}

int TfrmAlbumList::PageCount() const {
    return CoverCount() / CoversPerPage + (CoverCount() % CoversPerPage > 0 ? 1 : 0);
}

void TfrmAlbumList::HideAllCovers() {
    for (int I = 0; I < CoverCount(); ++I)
        FCovers->Get(I)->hide();
}

void TfrmAlbumList::CoverSelect(QObject* Sender) {
    lAlbumName->setText(
        FitToLines(lAlbumName, DisplayName(static_cast<TCoverButton*>(Sender)->FAlbum->FName)));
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
        FCovers->Get(I)->FImage->CancelLoad();
        return true;
    });
    std::erase_if(FDecoded, [this](int I) {
        if (Near(I, KeptPages))
            return false;
        FCovers->Get(I)->FImage->Clear();
        return true;
    });
    ForgetCoverBytes(LoadedPages);
    for (const int Page : {FPage, FPage + 1, FPage - 1}) {
        const int First = Page * CoversPerPage;
        for (int I = std::max(First, 0); I < std::min(First + CoversPerPage, CoverCount()); ++I) {
            if (static_cast<int>(FLoading.size()) >= MaxLoads)
                return;
            TCoverButton* Cover = FCovers->Get(I);
            if (Cover->FCoverFailed || Cover->FImage->HasPicture())
                continue;
            Cover->FImage->LoadAsync(AlbumCoverDecoder(Cover->FAlbum->GetCoverSearch(),
                                                       Cover->FAlbum->GetEmbeddedCover()));
            FLoading.push_back(I);
        }
    }
}

void TfrmAlbumList::ForgetCoverBytes(int Pages) {
    for (const int I : FDecoded)
        if (Pages < 0 || !Near(I, Pages))
            FCovers->Get(I)->FAlbum->ForgetCoverPicture();
}

void TfrmAlbumList::ClearCovers() {
    ForgetCoverBytes(-1);
    FCovers->Clear();
    FLoading.clear();
    FDecoded.clear();
}

void TfrmAlbumList::CoverLoaded(QObject* Sender) {
    const auto It = std::find_if(FLoading.begin(), FLoading.end(),
                                 [&](int I) { return FCovers->Get(I)->FImage == Sender; });
    if (It == FLoading.end())
        return;
    TCoverButton* Cover = FCovers->Get(*It);
    if (Cover->FImage->Bitmap().isNull())
        Cover->FCoverFailed = true; // silently: the tile keeps its fill colour
    else
        FDecoded.push_back(*It);
    FLoading.erase(It);
    LoadCovers();
}
