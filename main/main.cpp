#include "FrontEnd.h"

int main(int argc, char** argv) { return RunFrontEnd(argc, argv); }
