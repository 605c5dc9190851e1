// The program's entry: everything happens in quillimarMain (src/entry.cpp).
#include "src/entry.h"

int main(int argc, char** argv) { return quillimarMain(argc, argv); }
