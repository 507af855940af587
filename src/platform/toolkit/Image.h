#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/pictures/Picture.h"
#include "platform/pictures/PictureLoader.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>
#include <thread>
#include <vector>

/// The picture compiled in at Path made for a screen of device pixel ratio Screen: the art of
/// the smallest scale that is at least Screen ("main@1.8x.jpg" beside "main.jpg"), the largest
/// above them all, Path itself on an unscaled screen; and the scale it was made for.
struct TArtChoice {
    QString Source;
    qreal Ratio;
};
TArtChoice ChooseArt(const QString& Path, qreal Screen);

/// A picture control. A picture is drawn from the top-left corner: at its own size, stretched
/// to the control, or (stretched and proportional) at the largest size that fits. Pictures are
/// decoded at the size they are drawn at, in device pixels; files off the user-interface thread.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    Q_PROPERTY(QString Resource READ Resource WRITE LoadFromResource)
public:
    explicit TImage(QWidget* Parent = nullptr);
    ~TImage() override;

    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    /// Loads and decodes a picture file now. Throws EPictureError; the picture shown before
    /// stays then.
    void LoadFromFile(const std::string& FileName);
    /// Reads and decodes a picture file on another thread, at the control's size now. The
    /// picture shown before goes at once; the new one shows when it is decoded, and none when
    /// the file cannot be read or decoded. A later load or Clear replaces it; OnLoad follows
    /// when it ends either way. An urgent load goes before the others that wait.
    void LoadFromFileAsync(const std::string& FileName, bool Urgent = false);
    /// As LoadFromFileAsync, but the file is read only when ReleaseLoad is called, or MaxWaitMs
    /// later: for a picture that must not hold up something starting beside it.
    void LoadFromFileLater(const std::string& FileName, int MaxWaitMs, bool Urgent = false);
    /// The same two for a picture that Decode reads and decodes on another thread.
    void LoadAsync(PictureLoader::TDecode Decode, bool Urgent = false);
    void LoadLater(PictureLoader::TDecode Decode, int MaxWaitMs, bool Urgent = false);
    /// Starts a held load now; does nothing when none is held.
    void ReleaseLoad();
    /// Drops a load that has not ended; the control shows nothing.
    void CancelLoad();
    bool LoadPending() const { return FTicket != 0; }
    /// A picture compiled into the program (a background), decoded when first drawn. Throws
    /// EPictureError when there is none of that name.
    void LoadFromResource(const QString& Path);
    QString Resource() const { return FResource; }
    void Clear();

    /// A picture shown, or one on its way.
    bool HasPicture() const { return !FBitmap.isNull() || DecodePending() || LoadPending(); }
    /// A background waiting to be decoded when first drawn.
    bool DecodePending() const { return !FPending.empty(); }
    /// Decodes a waiting background now. One that cannot be decoded leaves the picture shown
    /// before, silently.
    void Decode();
    /// Starts decoding a waiting background on a thread of its own, at the control's size now,
    /// so that its first drawing need not; Decode then takes that result, waiting for it if it
    /// is not ready, or decodes again if the size has changed since. Nothing starts when the
    /// result would not fit beside the backgrounds decoded (BackgroundMemory).
    void DecodeAhead();
    /// Whether a background decoded before went back to its file's bytes to keep the memory of
    /// decoded backgrounds bounded; it is decoded again when next drawn on the screen on top.
    bool Evicted() const { return FEvicted && DecodePending(); }
    /// The memory that decoded backgrounds may take together: past it the one drawn longest ago
    /// goes back to its bytes (never the one just decoded).
    static constexpr qsizetype BackgroundMemory = qsizetype(32) << 20;
    /// Another limit, for tests; BackgroundMemory restores it.
    static void SetBackgroundMemory(qsizetype Bytes);
    /// The memory the decoded backgrounds of all pictures take now (for tests and benchmarks).
    static qsizetype DecodedBackgroundBytes();
    /// The resource a background was read from, its scale chosen for the screen (":/x@2x.jpg").
    const QString& ResourceSource() const { return FSource; }

    /// The decoded picture (null when there is none or it is on its way).
    const QImage& Bitmap() const { return FBitmap; }
    /// The rectangle the picture covers within the control.
    QRect DrawnRect() const;

    TNotifyEvent OnLoad;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TFit Fit() const;
    QSize TargetSize() const;
    void StartLoad(bool Held, PictureLoader::TDecode Decode, bool Urgent);
    void Loaded(PictureLoader::TTicket Ticket, QImage Picture);
    /// Waits for a decode ahead and returns its picture (null when it failed or there was none).
    QImage TakeAhead();
    /// The size and fit a waiting background is decoded at: the screen's own pixels.
    QSize PendingTarget() const;
    TFit PendingFit() const;
    void ReadResource();
    void Decoded();
    /// Lets the backgrounds drawn longest ago (never this one) go back to their bytes until
    /// Incoming more bytes fit within the limit.
    void MakeRoom(qsizetype Incoming);
    /// The memory a waiting background takes once decoded.
    qsizetype PendingBytes() const;
    void Forget();

    bool FStretch = false;
    bool FProportional = false;
    QImage FBitmap;
    QString FResource;
    std::string FPendingName;
    std::vector<unsigned char> FPending;
    PictureLoader::TTicket FTicket = 0;
    bool FHeld = false; // the load waits for ReleaseLoad
    QTimer FHoldLimit;
    qreal FPendingRatio = 1; // of a picture drawn at its own size
    QString FSource;         // the resource read for FResource
    bool FEvicted = false;
    // A decode ahead reads FPending and FPendingName and writes FAheadPicture until joined.
    std::thread FAhead;
    QImage FAheadPicture;
    QSize FAheadTarget;
    TFit FAheadFit = TFit::None;
};
