#include "tunlaAlbumList.h"

#include "tunlaPlayAlbum.h"

#include <QTextLayout>

TfrmAlbumList* frmAlbumList = nullptr;

namespace {

// A word-wrapped label's text cut to the lines that fit its height, the last one ending in an
// ellipsis when more follows, so that no line shows cut through.
QString FitToLines(QLabel* Label, const QString& Text) {
    Label->ensurePolished();
    const QFontMetrics Metrics(Label->font());
    const int Lines = std::max(1, Label->contentsRect().height() / Metrics.lineSpacing());
    const int Width = Label->contentsRect().width();
    QTextLayout Layout(Text, Label->font());
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WordWrap);
    Layout.setTextOption(Wrap);
    Layout.beginLayout();
    int LastStart = 0;
    for (int Line = 0; Line < Lines; ++Line) {
        QTextLine Next = Layout.createLine();
        if (!Next.isValid()) {
            Layout.endLayout();
            return Text;
        }
        Next.setLineWidth(Width);
        LastStart = Next.textStart();
    }
    const bool More = Layout.createLine().isValid();
    Layout.endLayout();
    if (!More)
        return Text;
    return Text.left(LastStart) + Metrics.elidedText(Text.mid(LastStart), Qt::ElideRight, Width);
}

} // namespace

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
    auto* Image = new TImage(this);
    Image->setGeometry(10, 10, 150, 150);
    Image->SetStretch(true);
    try {
        // Read now, decoded at the drawn size when first needed.
        Image->LoadFromFileDeferred(FAlbum->GetCoverFileName());
    } catch (const std::exception&) {
        // No cover: the tile shows its fill colour.
    }
    return Image;
}

QLabel* TCoverButton::CreateNameLabel() {
    auto* Label = new QLabel(this);
    Label->setGeometry(10, 161, 150, 29);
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
    FIdleDecoder.setSingleShot(true);
    FIdleDecoder.setInterval(0);
    connect(&FIdleDecoder, &QTimer::timeout, this, &TfrmAlbumList::DecodeNextCover);
}

void TfrmAlbumList::FormCreate(QObject*) {
    FCovers = std::make_unique<TObjectList<TCoverButton>>();
}

void TfrmAlbumList::FormDestroy(QObject*) {
    FIdleDecoder.stop();
    FCovers.reset();
}

void TfrmAlbumList::SetArtist(TArtistItem* Artist) {
    FSelectedIndex = -1;
    FArtist = Artist;
    FArtist->Scan();
    lArtistName->setText(DisplayName(FArtist->FName));
    // An artist without albums selects no tile, so no album name of the last artist may stay.
    lAlbumName->clear();
    FillCovers();
    ShowPage(0);
    SelectCover(0);
}

void TfrmAlbumList::FillCovers() {
    FCovers->Clear();
    for (int I = 0; I < FArtist->GetCount(); ++I) {
        auto Cover = std::make_unique<TCoverButton>(this, FArtist->GetItem(I));
        Cover->OnButtonPress = TNotifyEvent(this, &TfrmAlbumList::CoverButtonPress);
        Cover->OnSelect = TNotifyEvent(this, &TfrmAlbumList::CoverSelect);
        FCovers->Add(std::move(Cover));
    }
    FIdleDecoder.start();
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

TImage* TfrmAlbumList::NextPendingCover() const {
    const int First = std::max(FPage, 0) * CoversPerPage;
    for (int I = First; I < std::min(First + CoversPerPage, CoverCount()); ++I)
        if (FCovers->Get(I)->FImage->DecodePending())
            return FCovers->Get(I)->FImage;
    for (int I = 0; I < CoverCount(); ++I)
        if (FCovers->Get(I)->FImage->DecodePending())
            return FCovers->Get(I)->FImage;
    return nullptr;
}

void TfrmAlbumList::DecodeNextCover() {
    if (TImage* Next = NextPendingCover()) {
        Next->Decode();
        FIdleDecoder.start();
    }
}
