// mirava: the window of Mirava.

#include "app/MainApp.h"

int main(int argc, char** argv) {
    return mirava::CMainApp().Run(argc, argv);
}
