// Writes the test world folder: dov_world_data <folder> [--fault cut-toc|bad-deflate|missing-import|
// unknown-type <bundle>].
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/world_data/world_folder.h"

// Turns the command line into a fault and a bundle name, passes them to WriteWorldFolder and
// reports the outcome as the exit code: 0 when it succeeds, 1 when it fails, 2 for a bad command
// line, which is refused before that call.
int main(int argc, char** argv)
{
    // The option needs both its values: `out --fault cut-toc` without a bundle makes argc 4 and
    // gets the usage text.
    if (argc != 2 && argc != 5)
    {
        std::fprintf(stderr,
                     "usage: %s <folder> [--fault cut-toc|bad-deflate|missing-import|unknown-type "
                     "<bundle file name>]\n",
                     argv[0]);
        return 2;
    }
    WorldData::Fault fault = WorldData::Fault::None;
    std::string bundle;
    if (argc == 5)
    {
        // A Fault value can be chosen from the command line only through a row here.
        const struct
        {
            const char* name;
            WorldData::Fault fault;
        } faults[] = {{"cut-toc", WorldData::Fault::CutTableOfContents},
                      {"bad-deflate", WorldData::Fault::BadDeflate},
                      {"missing-import", WorldData::Fault::MissingImport},
                      {"unknown-type", WorldData::Fault::UnknownType}};
        bool known = false;
        for (const auto& f : faults)
            if (std::strcmp(argv[3], f.name) == 0)
            {
                fault = f.fault;
                known = true;
            }
        // Tested after the lookup, so a misspelled fault name ends the run instead of leaving
        // `fault` at None.
        if (std::strcmp(argv[2], "--fault") != 0 || !known)
        {
            std::fprintf(stderr, "%s: unknown option %s %s\n", argv[0], argv[2], argv[3]);
            return 2;
        }
        bundle = argv[4];
    }
    std::string error;
    if (!WorldData::WriteWorldFolder(argv[1], fault, bundle, &error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
