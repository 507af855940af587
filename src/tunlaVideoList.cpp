/*
 * Shows one folder's videos, each row holding a pointer to the folder's own TMediaFile, so the
 * rows must go before the folder does. SetFolder fills them once the read calls back; Enter hands
 * the selected file to the player, which reports failures to VideoFailed.
 */
#include "tunlaVideoList.h"

#include "tunlaPlayVideo.h"

TfrmVideoList* frmVideoList = nullptr;

TfrmVideoList::TfrmVideoList(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmVideoList::setupUi(this);
    SetFolderWord(QStringLiteral("video folder"));
    SetListLook(lbVideoList);
    QPalette Colors = lFolderName->palette();
    Colors.setColor(QPalette::WindowText, Qt::white);
    lFolderName->setPalette(Colors);
    lFolderName->clear();
    lbVideoList->OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmVideoList::lbVideoListKeyDown);
    SetActiveControl(lbVideoList);
}

TfrmVideoList::~TfrmVideoList() {
    ::frmVideoList = nullptr;
}

void TfrmVideoList::SetFolder(TMediaFolder* Folder) {
    // Until the read calls back there is no folder and no row, so Enter finds nothing to play.
    FFolder = nullptr;
    lbVideoList->Clear();
    lFolderName->setText(DisplayName(Folder->DisplayPath()));
    ReadFolder(Folder, lbVideoList->geometry(), [this, Folder] {
        FFolder = Folder;
        FillList();
        lbVideoList->SetItemIndex(lbVideoList->Count() > 0 ? 0 : -1);
    });
}

void TfrmVideoList::Unbind() {
    if (isVisible())
        Hide();
    // A read still under way must not call back and bind a folder that is about to be destroyed.
    AbandonRead();
    lbVideoList->Clear();
    FFolder = nullptr;
}

void TfrmVideoList::FillList() {
    lbVideoList->Clear();
    lbVideoList->BeginUpdate();
    for (int I = 0; I < FFolder->GetCount(); ++I)
        lbVideoList->AddObject(DisplayName(FFolder->GetItem(I)->FTitle), FFolder->GetItem(I));
    lbVideoList->EndUpdate();
}

TMediaFile* TfrmVideoList::GetSelectedVideo() const {
    const int Index = lbVideoList->ItemIndex();
    return Index < 0 ? nullptr : static_cast<TMediaFile*>(lbVideoList->Objects(Index));
}

void TfrmVideoList::lbVideoListKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN)
        return;
    if (const TMediaFile* Video = GetSelectedVideo()) {
        // Shown first, as the player's screen ignores the video's changes while hidden; Play
        // closes it again if playback throws.
        frmPlayVideo->Show();
        frmPlayVideo->Play(Video->FFileName);
    }
}

void TfrmVideoList::VideoFailed(const std::string& FileName) {
    for (int I = 0; I < lbVideoList->Count(); ++I) {
        const auto* Video = static_cast<const TMediaFile*>(lbVideoList->Objects(I));
        // Matched by file name; a list without that file marks nothing.
        if (Video->FFileName != FileName)
            continue;
        lbVideoList->SetLineMark(I, TLineMark::Unplayable);
        ShowPlayNote(QStringLiteral("Cannot play \u201c%1\u201d").arg(DisplayName(Video->FTitle)));
        return;
    }
}
