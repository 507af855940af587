/*
 * Shows a list of pictures one at a time through two slots, one for the picture asked for and one
 * for its likely successor. A request swaps the second slot in when it holds the right picture and
 * otherwise starts an urgent decode. Answers come back by ticket, and a finished current slot is
 * presented on the canvas, which in turn starts the next decode ahead. The slideshow rides on the
 * same path: presenting a picture arms the timer, and the timer asks for the next one. Slots hold
 * indexes into the picture list, so they are emptied before the list changes.
 */
#include "tunlaPictureView.h"

#include "platform/toolkit/ListBox.h"
#include "tunlaMainForm.h"
#include "tunlaPictureGrid.h"

#include <QPainter>
#include <QResizeEvent>
#include <utility>

TfrmPictureView* frmPictureView = nullptr;

TPictureCanvas::TPictureCanvas(QWidget* Parent) : QWidget(Parent) {
    // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TPictureCanvas::ShowPicture(int Index, const QImage& Picture) {
    FIndex = Index;
    FPicture = Picture;
    FFailed = false;
    update();
}

void TPictureCanvas::ShowFailed(int Index, const QString& Title) {
    FIndex = Index;
    FPicture = QImage();
    FTitle = Title;
    FFailed = true;
    update();
}

void TPictureCanvas::Clear() {
    FIndex = FPainted = -1;
    FPicture = QImage();
    FFailed = false;
    update();
}

// Works in logical pixels: a 1440x1080 image with a ratio of 1.5 counts as 960x720, and on a
// 1280x720 canvas it lies at (160, 0).
QRect TPictureCanvas::PictureRect() const {
    if (FPicture.isNull())
        return {};
    const QSize Shown = FPicture.deviceIndependentSize().toSize();
    return {QPoint((width() - Shown.width()) / 2, (height() - Shown.height()) / 2), Shown};
}

void TPictureCanvas::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::black);
    FPainted = FIndex;
    if (!FPicture.isNull()) {
        Painter.drawImage(PictureRect().topLeft(), FPicture);
        return;
    }
    if (!FFailed)
        return;
    // As a song that cannot be played is marked, with the name under the mark.
    Painter.setRenderHint(QPainter::Antialiasing);
    // On a canvas 1080 high the side is 135: the mark spans rows 404 to 538, just above the
    // middle, and the name starts at 583.
    const int Side = std::max(24, height() / 8);
    const QRect Mark(rect().center() - QPoint(Side / 2, Side), QSize(Side, Side));
    DrawUnplayableMark(Painter, Mark, Qt::white);
    Painter.setPen(Qt::white);
    Painter.drawText(QRect(0, Mark.bottom() + Side / 3, width(), Side),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Cannot show \u201c%1\u201d").arg(FTitle));
}

TfrmPictureView::TfrmPictureView(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmPictureView::setupUi(this);
    SetCoversDisplay();
    BackImage->hide();
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, Qt::black);
    setPalette(Colors);
    FCanvas = new TPictureCanvas(this);
    // The canvas fills the whole screen, so it must lie beneath the strip or it would hide it.
    FCanvas->stackUnder(FNowPlayingBar);
    OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmPictureView::FormKeyDown);
    OnHide = TNotifyEvent(this, &TfrmPictureView::FormHide);
    FSlide.setSingleShot(true);
    connect(&FSlide, &QTimer::timeout, this, &TfrmPictureView::NextSlide);
    FSongTime.setSingleShot(true);
    FSongTime.setInterval(SongShownMs);
    connect(&FSongTime, &QTimer::timeout, this,
            [this] { FNowPlayingBar->Show(TNowPlaying(), IsCovered()); });
}

TfrmPictureView::~TfrmPictureView() {
    Forget(FCurrent);
    Forget(FAhead);
    ::frmPictureView = nullptr;
}

void TfrmPictureView::resizeEvent(QResizeEvent* Event) {
    TfrmBase::resizeEvent(Event);
    FCanvas->setGeometry(rect());
    PlaceNotesOnDisplay();
}

void TfrmPictureView::SetPictures(std::vector<TPicture> Pictures, int Index, std::set<int> Failed) {
    Forget(FCurrent);
    Forget(FAhead);
    FCanvas->Clear();
    FPictures = std::move(Pictures);
    FFailed = std::move(Failed);
    FWanted = -1;
    FDirection = 1;
    SetSlideShow(false);
    ShowPicture(Index);
}

void TfrmPictureView::Unbind() {
    // Hidden while the list is still whole, so that FormHide can hand the grid the last index and
    // the failures before they are cleared below.
    if (isVisible())
        Hide();
    Forget(FCurrent);
    Forget(FAhead);
    FCanvas->Clear();
    FPictures.clear();
    FFailed.clear();
    FWanted = -1;
}

void TfrmPictureView::FormHide(QObject*) {
    FSlide.stop();
    // Set directly rather than through SetSlideShow, which would put up the note that the
    // slideshow stopped.
    FSlideShow = false;
    // A picture at the display's size is some 8 MB at 1080p: none is kept off view.
    Forget(FAhead);
    Forget(FCurrent);
    FCanvas->Clear();
    if (frmPictureGrid)
        frmPictureGrid->ViewerClosed(FWanted, FFailed);
}

void TfrmPictureView::Forget(TDecoded& Slot) {
    PictureLoader::Cancel(Slot.Ticket);
    Slot = TDecoded();
}

void TfrmPictureView::Decode(TDecoded& Slot, int Index, bool Urgent) {
    Forget(Slot);
    Slot.Index = Index;
    const qreal Ratio = devicePixelRatioF();
    // Device pixels: 1280x720 at a ratio of 1.5 asks for 1920x1080. The callback sets the same
    // ratio on the result, so it is drawn pixel for pixel.
    const QSize Target(qRound(width() * Ratio), qRound(height() * Ratio));
    Slot.Ticket = PictureLoader::Load(
        this, FPictures[static_cast<size_t>(Index)].FileName, Target, TFit::Proportional,
        [this, Ratio](PictureLoader::TTicket Ticket, QImage Picture) {
            Picture.setDevicePixelRatio(Ratio);
            Decoded(Ticket, std::move(Picture));
        },
        Urgent);
}

void TfrmPictureView::Decoded(PictureLoader::TTicket Ticket, QImage Picture) {
    // Matched by ticket and not by the slot that began the load, since ShowPicture may have
    // swapped the slots meanwhile. A ticket that neither slot holds belongs to a load already
    // forgotten, and its answer is dropped.
    TDecoded& Slot = Ticket == FCurrent.Ticket ? FCurrent : FAhead;
    if (Slot.Ticket != Ticket)
        return;
    Slot.Ticket = 0;
    Slot.Done = true;
    if (Picture.isNull())
        FFailed.insert(Slot.Index);
    Slot.Picture = std::move(Picture);
    if (&Slot == &FCurrent)
        Present();
}

void TfrmPictureView::ShowPicture(int Index) {
    if (Index < 0 || Index >= static_cast<int>(FPictures.size()))
        return;
    // Compared before FWanted changes: going from 5 to 4 gives -1, so 3 is decoded ahead. After
    // SetPictures FWanted is -1 and the direction is forward.
    FDirection = Index < FWanted ? -1 : 1;
    FWanted = Index;
    FSlide.stop();
    if (FAhead.Index == Index) {
        // The swap keeps a load still running; Decoded then finds it in FCurrent and presents it.
        // The picture left behind is now in FAhead and is dropped.
        std::swap(FCurrent, FAhead);
        Forget(FAhead);
    } else if (FCurrent.Index != Index) {
        Decode(FCurrent, Index, true);
    }
    if (FCurrent.Done)
        Present();
}

// Needs FCurrent.Done. The slide timer starts only here, so time spent decoding does not shorten a
// picture's stay.
void TfrmPictureView::Present() {
    const int Index = FCurrent.Index;
    if (FCurrent.Picture.isNull())
        FCanvas->ShowFailed(Index, DisplayName(FPictures[static_cast<size_t>(Index)].Title));
    else
        FCanvas->ShowPicture(Index, FCurrent.Picture);
    PrepareAhead();
    if (!FSlideShow)
        return;
    // One that cannot be decoded is passed over at once.
    if (FFailed.count(Index))
        QTimer::singleShot(0, this, &TfrmPictureView::NextSlide);
    else
        FSlide.start(frmTunlaMainForm ? frmTunlaMainForm->SlideSeconds() * 1000 : 5000);
}

void TfrmPictureView::PrepareAhead() {
    const int Count = static_cast<int>(FPictures.size());
    // Browsing stops at either end, while the slideshow wraps round.
    int Next = FSlideShow ? NextForSlideShow(FWanted) : FWanted + FDirection;
    if (Next == FWanted || Next < 0 || Next >= Count)
        return;
    if (FAhead.Index != Next)
        Decode(FAhead, Next, false);
}

int TfrmPictureView::NextForSlideShow(int From) const {
    const int Count = static_cast<int>(FPictures.size());
    // Counts up to a full round, so From itself comes last and is returned if it alone can be
    // shown. With 5 pictures, From 3 and 4 failed, the steps try 4, then 0, and return 0.
    for (int Step = 1; Step <= Count; ++Step) {
        const int Index = (From + Step) % Count;
        if (!FFailed.count(Index))
            return Index;
    }
    return -1;
}

void TfrmPictureView::NextSlide() {
    if (!FSlideShow)
        return;
    const int Next = NextForSlideShow(FWanted);
    if (Next < 0) {
        SetSlideShow(false);
        return;
    }
    // The only picture that can be shown: presenting it again restarts the timer and keeps the
    // slideshow running.
    if (Next == FWanted) {
        Present();
        return;
    }
    ShowPicture(Next);
}

void TfrmPictureView::SetSlideShow(bool On) {
    if (On == FSlideShow)
        return;
    FSlideShow = On;
    FSlide.stop();
    const int Seconds = frmTunlaMainForm ? frmTunlaMainForm->SlideSeconds() : 5;
    FPlayNote->Show(On ? QStringLiteral("Slideshow, a picture every %1 s").arg(Seconds)
                       : QStringLiteral("Slideshow stopped"),
                    false);
    if (!On)
        return;
    // If the picture is still being decoded neither branch runs, and Present arms the timer when
    // it arrives.
    if (FCurrent.Done && !FFailed.count(FWanted))
        FSlide.start(Seconds * 1000);
    else if (FCurrent.Done)
        NextSlide();
    // What follows is the slideshow's next, past those that cannot be decoded.
    PrepareAhead();
}

void TfrmPictureView::FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift) {
    TfrmBase::FormKeyDown(Sender, Key, Shift);
    switch (Key) {
    case VK_LEFT:
        // Before the first picture this asks for -1, which ShowPicture ignores without stopping a
        // running slide timer.
        ShowPicture(FWanted - 1);
        break;
    case VK_RIGHT:
        ShowPicture(FWanted + 1);
        break;
    case VK_RETURN:
        SetSlideShow(!FSlideShow);
        break;
    default:
        break;
    }
}

bool TfrmPictureView::TakeMediaKey(TMediaKey Key) {
    if (Key != TMediaKey::PlayPause)
        return false;
    SetSlideShow(!FSlideShow);
    return true;
}

void TfrmPictureView::ShowNowPlaying(const TNowPlaying& Now) {
    const std::string Song = Now.Active ? Now.FileName : std::string();
    // Further news of the same song, such as a pause, does not restart the time. FSongSeen is
    // updated even while the screen is hidden, so a song begun then is not announced later as new.
    if (!Song.empty() && Song != FSongSeen && isVisible())
        FSongTime.start();
    FSongSeen = Song;
    FNowPlayingBar->Show(FSongTime.isActive() ? Now : TNowPlaying(), IsCovered());
}
