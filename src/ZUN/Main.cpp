// Process entry: hands over to the library's entry point with the game's main function.
#include "KOB/crMain.h"
#include "ZUN/Main.h"

int main(int argc, char** argv) { return KOB::WinMain(argc, argv, &ZUN::GameMain); }
