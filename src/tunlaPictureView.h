#pragma once

#include "platform/pictures/PictureLoader.h"
#include "tunlaBaseForm.h"
#include "ui_tunlaPictureView.h"

#include <QImage>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

/// What the viewer draws: a picture centred on black, or the mark of one that cannot be
/// decoded, with its name.
class TPictureCanvas : public QWidget {
public:
    explicit TPictureCanvas(QWidget* Parent);
    /// Picture Index of the folder, in device pixels.
    void ShowPicture(int Index, const QImage& Picture);
    void ShowFailed(int Index, const QString& Title);
    void Clear();
    /// The picture on view; -1 for none.
    int Index() const { return FIndex; }
    bool Failed() const { return FFailed; }
    const QImage& Picture() const { return FPicture; }
    /// The picture last drawn; -1 before one.
    int PaintedIndex() const { return FPainted; }
    /// Where the picture lies, in the canvas's own pixels.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FPicture;
    QString FTitle;
    int FIndex = -1;
    int FPainted = -1;
    bool FFailed = false;
};

/// A folder's pictures, one at a time, on the whole display: each letter-boxed and upright,
/// decoded at the display's size on the picture workers, the next one decoded ahead. Left and
/// Right show the one before and after, Enter or Play/Pause starts or stops a slideshow, Back
/// returns to the grid with the picture last shown highlighted. The song that plays shows for a
/// moment at each change of song.
class TfrmPictureView : public TfrmBase, protected Ui::frmPictureView {
    Q_OBJECT
public:
    /// A picture to show: its file and the name it goes by.
    struct TPicture {
        std::string FileName;
        std::string Title;
    };
    /// How long the strip shows a song that has just begun.
    static constexpr int SongShownMs = 4000;

    explicit TfrmPictureView(QWidget* Parent = nullptr);
    ~TfrmPictureView() override;

    /// Binds the pictures and shows picture Index; those in Failed are marked and passed over
    /// by the slideshow. The slideshow's pace is the settings' SlideSeconds.
    void SetPictures(std::vector<TPicture> Pictures, int Index, std::set<int> Failed = {});
    /// Hides the screen if it shows and lets go of the pictures.
    void Unbind();
    /// Shows picture Index once it is decoded (the one on view stays until then); nothing
    /// outside the pictures.
    void ShowPicture(int Index);
    /// The picture asked for last; -1 for none.
    int Shown() const { return FWanted; }
    /// The picture decoded ahead or being decoded; -1 for none.
    int AheadIndex() const { return FAhead.Index; }
    bool AheadReady() const { return FAhead.Index >= 0 && FAhead.Done; }
    bool SlideShow() const { return FSlideShow; }
    void SetSlideShow(bool On);
    const std::set<int>& Failed() const { return FFailed; }
    TPictureCanvas* GetCanvas() const { return FCanvas; }

    /// Escape as on every screen; Left and Right move, Enter starts or stops the slideshow.
    void FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift);
    /// Play/Pause is the slideshow's.
    bool TakeMediaKey(TMediaKey Key) override;
    /// Shown for a moment when a song begins, hidden otherwise.
    void ShowNowPlaying(const TNowPlaying& Now) override;
    void FormHide(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TDecoded {
        int Index = -1;
        QImage Picture;
        PictureLoader::TTicket Ticket = 0;
        bool Done = false;
    };
    void Decode(TDecoded& Slot, int Index, bool Urgent);
    void Forget(TDecoded& Slot);
    void Decoded(PictureLoader::TTicket Ticket, QImage Picture);
    /// Puts the picture asked for on the canvas once it is decoded, then decodes the next.
    void Present();
    void PrepareAhead();
    /// The next picture the slideshow shows after From: the pictures that cannot be decoded
    /// passed over, from the last back to the first; -1 when none can be.
    int NextForSlideShow(int From) const;
    void NextSlide();

    TPictureCanvas* FCanvas;
    std::vector<TPicture> FPictures;
    std::set<int> FFailed;
    int FWanted = -1;
    int FDirection = 1;
    TDecoded FCurrent, FAhead;
    QTimer FSlide;
    bool FSlideShow = false;
    QTimer FSongTime;
    std::string FSongSeen; // the song last told of, to see a change
};

extern TfrmPictureView* frmPictureView;
