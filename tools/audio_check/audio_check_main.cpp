/*
 * Hands the command line to AudioCheckMain and returns its status.
 */
#include "tools/audio_check/audio_check.h"

int main(int argc, char** argv)
{
    return audio_check::AudioCheckMain(argc, argv);
}
