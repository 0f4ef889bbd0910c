#include <cstdio>

// The process entry, window and module runner are not built yet; say so rather than pretend.
int main(int, char**)
{
    std::fprintf(stderr, "dovgame: the game's modules are not there yet; nothing to run.\n");
    return 0;
}
