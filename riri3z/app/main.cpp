// riri3Z: the program entry.
#include "riri3z/app/appmain.h"
#include "views/vnotifier.h"

int main(int argc, char** argv) {
  mainwin();
  return AppMain(argc, argv);
}
