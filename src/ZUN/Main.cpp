// Process entry: hands over to the library's entry point with the game's main function.
#include "ZUN/Main.h"

int main(int, char**) { return ZUN::GameMain(); }
