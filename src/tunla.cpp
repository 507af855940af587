#include "platform/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

int main(int argc, char** argv) {
    TApplication App(argc, argv);
    App.CreateForm(frmTunlaMainForm);
    App.CreateForm(frmAlbumList);
    App.CreateForm(frmPlayAlbum);
    App.CreateForm(frmArtistList);
    App.Run();
    return 0;
}
