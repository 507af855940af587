#include "platform/Image.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QPainter>
#include <QTimer>
#include <cmath>

TImage::TImage(QWidget* Parent) : QWidget(Parent) {}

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
    FBitmap = std::move(Picture);
    std::vector<unsigned char>().swap(FPending);
    FPendingName.clear();
    FResource.clear();
    update();
}

void TImage::LoadFromFileDeferred(const std::string& FileName) {
    std::vector<unsigned char> Bytes = ReadPictureFile(FileName);
    FPending.swap(Bytes);
    FPendingName = FileName;
    FPendingRatio = 1;
    FResource.clear();
    update();
}

void TImage::Decode() {
    if (!DecodePending())
        return;
    std::vector<unsigned char> Bytes;
    Bytes.swap(FPending);
    const std::string Name = std::move(FPendingName);
    FPendingName.clear();
    try {
        QImage Picture = DecodePicture(Name, Bytes.data(), Bytes.size(), TargetSize(), Fit());
        MarkRatio(Picture, Fit(), devicePixelRatioF());
        if (Fit() == TFit::None)
            Picture.setDevicePixelRatio(FPendingRatio);
        FBitmap = std::move(Picture);
    } catch (const std::exception&) {
        // Runs while painting, silently: the picture shown before, if any, stays.
    }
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
    FPending.assign(Data.begin(), Data.end());
    FPendingName = Source.toStdString();
    FPendingRatio = Ratio;
    FResource = Path;
    update();
}

void TImage::Clear() {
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
    if (DecodePending() && FDecodeWhenIdle) {
        // The screen is drawn without the picture first; it follows a turn of the loop later.
        if (!FDecodeQueued) {
            FDecodeQueued = true;
            QTimer::singleShot(0, this, [this] {
                FDecodeQueued = false;
                Decode();
                update();
            });
        }
        return;
    }
    if (DecodePending())
        Decode();
    if (FBitmap.isNull())
        return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRectF(DrawnRect()), FBitmap);
}
