#include "platform/Application.h"

int main(int argc, char** argv) {
    TApplication App(argc, argv);
    App.Run();
    return 0;
}
