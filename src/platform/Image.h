#pragma once

#include "platform/Picture.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

/// A picture control. A picture is drawn from the top-left corner: at its own size, stretched
/// to the control, or (stretched and proportional) at the largest size that fits. Pictures are
/// decoded at the size they are drawn at, in device pixels.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    Q_PROPERTY(QString Resource READ Resource WRITE LoadFromResource)
    Q_PROPERTY(bool DecodeWhenIdle READ DecodeWhenIdle WRITE SetDecodeWhenIdle)
public:
    explicit TImage(QWidget* Parent = nullptr);

    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    /// A picture waiting to be decoded is decoded a turn of the event loop after it is first
    /// drawn, not while drawing, so the rest of the screen is drawn without waiting for it.
    bool DecodeWhenIdle() const { return FDecodeWhenIdle; }
    void SetDecodeWhenIdle(bool Value) { FDecodeWhenIdle = Value; }

    /// Loads and decodes a picture file now. Throws EPictureError; the picture shown before
    /// stays then.
    void LoadFromFile(const std::string& FileName);
    /// Reads a picture file's bytes now and decodes them when first drawn or when Decode is
    /// called; the bytes are dropped once decoded. The picture shown before stays until then,
    /// and stays for good when the new one cannot be decoded. Throws EPictureError when the
    /// file cannot be read.
    void LoadFromFileDeferred(const std::string& FileName);
    /// A picture compiled into the program (a background), decoded when first drawn. Throws
    /// EPictureError when there is none of that name.
    void LoadFromResource(const QString& Path);
    QString Resource() const { return FResource; }
    void Clear();

    bool HasPicture() const { return !FBitmap.isNull() || DecodePending(); }
    bool DecodePending() const { return !FPending.empty(); }
    /// Decodes pending bytes now. A picture that cannot be decoded leaves the one shown before,
    /// silently.
    void Decode();
    /// The decoded picture (null when there is none or it waits to be decoded).
    const QImage& Bitmap() const { return FBitmap; }
    /// The rectangle the picture covers within the control.
    QRect DrawnRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TFit Fit() const;
    QSize TargetSize() const;

    bool FStretch = false;
    bool FProportional = false;
    bool FDecodeWhenIdle = false;
    bool FDecodeQueued = false;
    QImage FBitmap;
    QString FResource;
    std::string FPendingName;
    std::vector<unsigned char> FPending;
    qreal FPendingRatio = 1; // of a picture drawn at its own size
};
