#include "tool/kolbix.h"

int main(int argc, char** argv) { return kolbix::MAIN(argc, argv); }
