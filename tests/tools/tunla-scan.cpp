// Prints a folder as the music library sees it: the entries that come through, in the order the
// library gets them, folders marked with a trailing "/" (only those can be artists or albums).
// Names are written as their raw bytes.

#include "platform/system/FolderListing.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: tunla-scan [folder]\n");
        return 2;
    }
    const std::string Folder = argc == 2 ? argv[1] : ".";
    try {
        TFolderListing Listing(Folder);
        while (Listing.ReadEntry()) {
            const TSearchRec& Entry = Listing.GetEntry();
            std::fwrite(Entry.Name.data(), 1, Entry.Name.size(), stdout);
            std::fputs(Entry.Attr & faDirectory ? "/\n" : "\n", stdout);
        }
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "tunla-scan: %s\n", Error.what());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
