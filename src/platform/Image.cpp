#include "platform/Image.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <system_error>
#include <utility>

TImage::TImage(QWidget* Parent) : QWidget(Parent) {
    FHoldLimit.setSingleShot(true);
    connect(&FHoldLimit, &QTimer::timeout, this, &TImage::ReleaseLoad);
}

TImage::~TImage() {
    PictureLoader::Cancel(FTicket);
    TakeAhead();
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

void TImage::Decode() {
    if (!DecodePending())
        return;
    const bool Ahead = FAhead.joinable();
    QImage Picture = TakeAhead();
    if (!Ahead || FAheadTarget != TargetSize() || FAheadFit != Fit())
        Picture = DecodeBackground(FPendingName, FPending, TargetSize(), Fit());
    std::vector<unsigned char>().swap(FPending);
    FPendingName.clear();
    // One that cannot be decoded runs while painting, silently: the picture shown before, if
    // any, stays.
    if (Picture.isNull())
        return;
    MarkRatio(Picture, Fit(), devicePixelRatioF());
    if (Fit() == TFit::None)
        Picture.setDevicePixelRatio(FPendingRatio);
    FBitmap = std::move(Picture);
}

void TImage::DecodeAhead() {
    if (!DecodePending() || FAhead.joinable())
        return;
    FAheadTarget = TargetSize();
    FAheadFit = Fit();
    try {
        FAhead = std::thread([this] {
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

void TImage::LoadFromResource(const QString& Path) {
    // On a scaled screen a picture made at twice the size stays sharp: "main.jpg" has
    // "main@2x.jpg" beside it.
    QString Source = Path;
    qreal Ratio = 1;
    const auto Dot = Path.lastIndexOf(QLatin1Char('.'));
    const QString Double = Path.left(Dot) + QStringLiteral("@2x") + Path.mid(Dot);
    if (Dot > 0 && devicePixelRatioF() > 1.01 && QFile::exists(Double)) {
        Source = Double;
        Ratio = 2;
    }
    QFile File(Source);
    if (!File.open(QIODevice::ReadOnly))
        throw EPictureError("cannot open picture " + Path.toStdString());
    // Decoded when first drawn: the screens that are not on view yet cost nothing at start-up.
    const QByteArray Data = File.readAll();
    CancelLoad();
    TakeAhead();
    FPending.assign(Data.begin(), Data.end());
    FPendingName = Source.toStdString();
    FPendingRatio = Ratio;
    FResource = Path;
    update();
}

void TImage::Clear() {
    CancelLoad();
    TakeAhead();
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
    if (DecodePending())
        Decode();
    if (FBitmap.isNull())
        return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRectF(DrawnRect()), FBitmap);
}
