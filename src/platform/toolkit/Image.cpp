#include "platform/toolkit/Image.h"

#include "platform/base/Exceptions.h"
#include "platform/system/Background.h"
#include "platform/toolkit/Form.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

TImage::TImage(QWidget* Parent) : QWidget(Parent) {
    FHoldLimit.setSingleShot(true);
    connect(&FHoldLimit, &QTimer::timeout, this, &TImage::ReleaseLoad);
}

namespace {

// Backgrounds decoded, the one drawn longest ago first.
std::vector<TImage*> DecodedBackgrounds;
qsizetype BackgroundLimit = TImage::BackgroundMemory;

// Art made for the scales a television needs beside the screens' own: 1080p filled (1.8),
// Qt's doubling (2) and 2160p filled (3.6).
struct TArtScale {
    const char* Suffix;
    qreal Ratio;
};
constexpr TArtScale ArtScales[] = {{"@1.8x", 1.8}, {"@2x", 2}, {"@3.6x", 3.6}};

// A screen on view beneath the one on top, which lies over it at the same place.
bool Covered(const QWidget* Control) {
    const auto* Screen = qobject_cast<const TForm*>(Control->window());
    const auto& Stack = TForm::ShowingStack();
    return Screen && !Stack.empty() && Stack.back() != Screen &&
           std::find(Stack.begin(), Stack.end(), Screen) != Stack.end();
}

} // namespace

TImage::~TImage() {
    PictureLoader::Cancel(FTicket);
    TakeAhead();
    Forget();
}

void TImage::SetStretch(bool Value) {
    FStretch = Value;
    update();
}

void TImage::SetProportional(bool Value) {
    FProportional = Value;
    update();
}

TFit TImage::Fit() const {
    if (FStretch && FProportional)
        return TFit::Proportional;
    return FStretch ? TFit::Stretch : TFit::None;
}

QSize TImage::TargetSize() const {
    const qreal Ratio = devicePixelRatioF();
    return {qRound(width() * Ratio), qRound(height() * Ratio)};
}

namespace {

// A picture scaled to the control is made in device pixels and marked so, to stay sharp on
// a scaled screen. One drawn at its own size counts its pixels as the layout's pixels, so a
// background still covers the whole screen.
void MarkRatio(QImage& Picture, TFit Fit, qreal Ratio) {
    if (Fit != TFit::None)
        Picture.setDevicePixelRatio(Ratio);
}

} // namespace

void TImage::LoadFromFile(const std::string& FileName) {
    QImage Picture = LoadPicture(FileName, TargetSize(), Fit());
    MarkRatio(Picture, Fit(), devicePixelRatioF());
    CancelLoad();
    TakeAhead();
    Forget();
    FBitmap = std::move(Picture);
    std::vector<unsigned char>().swap(FPending);
    FPendingName.clear();
    FResource.clear();
    update();
}

void TImage::LoadFromFileAsync(const std::string& FileName, bool Urgent) {
    LoadAsync(PictureLoader::FileDecoder(FileName), Urgent);
}

void TImage::LoadFromFileLater(const std::string& FileName, int MaxWaitMs, bool Urgent) {
    LoadLater(PictureLoader::FileDecoder(FileName), MaxWaitMs, Urgent);
}

void TImage::LoadAsync(PictureLoader::TDecode Decode, bool Urgent) {
    StartLoad(false, std::move(Decode), Urgent);
}

void TImage::LoadLater(PictureLoader::TDecode Decode, int MaxWaitMs, bool Urgent) {
    StartLoad(true, std::move(Decode), Urgent);
    FHeld = true;
    FHoldLimit.start(MaxWaitMs);
}

void TImage::StartLoad(bool Held, PictureLoader::TDecode Decode, bool Urgent) {
    Clear();
    auto Done = [this](PictureLoader::TTicket Ticket, QImage Picture) {
        Loaded(Ticket, std::move(Picture));
    };
    FTicket = Held ? PictureLoader::Hold(this, std::move(Decode), TargetSize(), Fit(),
                                         std::move(Done), Urgent)
                   : PictureLoader::Load(this, std::move(Decode), TargetSize(), Fit(),
                                         std::move(Done), Urgent);
}

void TImage::ReleaseLoad() {
    if (!FHeld)
        return;
    FHeld = false;
    FHoldLimit.stop();
    PictureLoader::Release(FTicket);
}

void TImage::Loaded(PictureLoader::TTicket Ticket, QImage Picture) {
    // A result of a load replaced since is someone else's picture.
    if (Ticket != FTicket)
        return;
    FTicket = 0;
    MarkRatio(Picture, Fit(), devicePixelRatioF());
    FBitmap = std::move(Picture);
    update();
    if (OnLoad)
        OnLoad(this);
}

void TImage::CancelLoad() {
    PictureLoader::Cancel(FTicket);
    FTicket = 0;
    FHeld = false;
    FHoldLimit.stop();
}

namespace {

/// A background decoded, or a null image when it cannot be.
QImage DecodeBackground(const std::string& Name, const std::vector<unsigned char>& Bytes,
                        QSize Target, TFit Fit) {
    try {
        return DecodePicture(Name, Bytes.data(), Bytes.size(), Target, Fit);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Art made for the screen's own ratio is decoded at its own size. Art made for another is
// decoded at the screen's pixels instead: its own size in the layout's pixels, times the ratio.
QSize TImage::PendingTarget() const {
    if (PendingFit() == Fit())
        return TargetSize();
    const QSizeF Own = QSizeF(StoredPictureSize(FPendingName, FPending.data(), FPending.size()));
    return (Own / FPendingRatio * devicePixelRatioF()).toSize();
}

TFit TImage::PendingFit() const {
    if (Fit() != TFit::None || std::abs(FPendingRatio - devicePixelRatioF()) < 0.01)
        return Fit();
    return TFit::Stretch;
}

void TImage::Decode() {
    if (!DecodePending())
        return;
    const bool Ahead = FAhead.joinable();
    MakeRoom(PendingBytes());
    QImage Picture = TakeAhead();
    const TFit DecodeFit = PendingFit();
    if (!Ahead || FAheadTarget != PendingTarget() || FAheadFit != DecodeFit)
        Picture = DecodeBackground(FPendingName, FPending, PendingTarget(), DecodeFit);
    std::vector<unsigned char>().swap(FPending);
    FPendingName.clear();
    // One that cannot be decoded runs while painting, silently: the picture shown before, if
    // any, stays.
    if (Picture.isNull())
        return;
    MarkRatio(Picture, Fit(), devicePixelRatioF());
    if (Fit() == TFit::None)
        Picture.setDevicePixelRatio(DecodeFit == TFit::None ? FPendingRatio : devicePixelRatioF());
    FBitmap = std::move(Picture);
    Decoded();
}

qsizetype TImage::DecodedBackgroundBytes() {
    qsizetype Total = 0;
    for (const TImage* Image : DecodedBackgrounds)
        Total += Image->FBitmap.sizeInBytes();
    return Total;
}

void TImage::SetBackgroundMemory(qsizetype Bytes) {
    BackgroundLimit = Bytes;
}

void TImage::Decoded() {
    FEvicted = false;
    std::erase(DecodedBackgrounds, this);
    DecodedBackgrounds.push_back(this);
    MakeRoom(0);
}

void TImage::MakeRoom(qsizetype Incoming) {
    // At 4K one background is some 25 MB: the screens beneath keep only their bytes. Room is
    // made before a decode too, so that the old and the new never weigh together.
    qsizetype Total = DecodedBackgroundBytes();
    for (auto It = DecodedBackgrounds.begin();
         Total + Incoming > BackgroundLimit && It != DecodedBackgrounds.end();) {
        TImage* Oldest = *It;
        if (Oldest == this) {
            ++It;
            continue;
        }
        It = DecodedBackgrounds.erase(It);
        Total -= Oldest->FBitmap.sizeInBytes();
        Oldest->FBitmap = QImage();
        Oldest->ReadResource();
        Oldest->FEvicted = true;
    }
}

qsizetype TImage::PendingBytes() const {
    const QSize Target = PendingTarget();
    return qsizetype(Target.width()) * Target.height() * 4;
}

void TImage::Forget() {
    std::erase(DecodedBackgrounds, this);
    FEvicted = false;
}

void TImage::DecodeAhead() {
    if (!DecodePending() || FAhead.joinable())
        return;
    // Ahead only while it fits beside the backgrounds decoded: at 4K the next screen's is
    // decoded when it is first drawn instead, rather than hold two screens' at once.
    if (DecodedBackgroundBytes() + PendingBytes() > BackgroundLimit)
        return;
    FAheadTarget = PendingTarget();
    FAheadFit = PendingFit();
    try {
        FAhead = std::thread([this] {
            Background::NameThread("tunla-picture");
            FAheadPicture = DecodeBackground(FPendingName, FPending, FAheadTarget, FAheadFit);
        });
    } catch (const std::system_error&) {
        // No thread to spare: it is decoded when first drawn, as without this.
    }
}

QImage TImage::TakeAhead() {
    if (!FAhead.joinable())
        return {};
    FAhead.join();
    return std::exchange(FAheadPicture, QImage());
}

TArtChoice ChooseArt(const QString& Path, qreal Screen) {
    // On a scaled screen a picture made for a larger scale stays sharp: "main.jpg" has
    // "main@1.8x.jpg", "main@2x.jpg" and "main@3.6x.jpg" beside it. The smallest that is at
    // least the screen's ratio is taken; above them all, the largest.
    TArtChoice Choice{Path, 1};
    const auto Dot = Path.lastIndexOf(QLatin1Char('.'));
    if (Dot > 0 && Screen > 1.01) {
        for (const TArtScale& Art : ArtScales) {
            const QString Name = Path.left(Dot) + QLatin1String(Art.Suffix) + Path.mid(Dot);
            if (!QFile::exists(Name))
                continue;
            Choice = {Name, Art.Ratio};
            if (Art.Ratio >= Screen - 0.01)
                break;
        }
    }
    return Choice;
}

void TImage::LoadFromResource(const QString& Path) {
    const auto [Source, Ratio] = ChooseArt(Path, devicePixelRatioF());
    if (!QFile::exists(Source))
        throw EPictureError("cannot open picture " + Path.toStdString());
    CancelLoad();
    TakeAhead();
    Forget();
    FSource = Source;
    // Decoded when first drawn: the screens that are not on view yet cost nothing at start-up.
    ReadResource();
    FPendingRatio = Ratio;
    FResource = Path;
    update();
}

void TImage::ReadResource() {
    QFile File(FSource);
    const QByteArray Data = File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    FPending.assign(Data.begin(), Data.end());
    FPendingName = FSource.toStdString();
}

void TImage::Clear() {
    CancelLoad();
    TakeAhead();
    Forget();
    FBitmap = QImage();
    std::vector<unsigned char>().swap(FPending);
    FPendingName.clear();
    FResource.clear();
    update();
}

QRect TImage::DrawnRect() const {
    if (FBitmap.isNull())
        return {};
    const QSize Own = FBitmap.deviceIndependentSize().toSize();
    switch (Fit()) {
    case TFit::Stretch:
        return rect();
    case TFit::Proportional:
        return {QPoint(0, 0), DrawnSize(Own, size(), TFit::Proportional)};
    case TFit::None:
        break;
    }
    return {QPoint(0, 0), Own};
}

void TImage::paintEvent(QPaintEvent*) {
    // A background is decoded when first drawn, well within a frame (the bench measures it).
    if (DecodePending()) {
        // One let go to bound the memory waits until its screen is on top again: beneath
        // another screen it cannot be seen.
        if (FEvicted && Covered(this))
            return;
        Decode();
    } else if (const auto It =
                   std::find(DecodedBackgrounds.begin(), DecodedBackgrounds.end(), this);
               It != DecodedBackgrounds.end()) {
        std::rotate(It, It + 1, DecodedBackgrounds.end());
    }
    if (FBitmap.isNull())
        return;
    QPainter Painter(this);
    const QRect Drawn = DrawnRect();
    const qreal Ratio = devicePixelRatioF();
    if (FBitmap.depth() == 32 &&
        FBitmap.size() == QSize(qRound(Drawn.width() * Ratio), qRound(Drawn.height() * Ratio))) {
        // Pixel for pixel: copied as they are, where a smooth scale by exactly 1 would still
        // filter every pixel (at 4K some 20 ms of a start-up).
        const QImage Pixels(FBitmap.constBits(), FBitmap.width(), FBitmap.height(),
                            FBitmap.bytesPerLine(), FBitmap.format());
        Painter.setWorldTransform(QTransform::fromScale(1 / Ratio, 1 / Ratio));
        Painter.drawImage(QPointF(Drawn.topLeft()) * Ratio, Pixels);
        return;
    }
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRectF(Drawn), FBitmap);
}
