#pragma once
// The movie the game opens with, "UI/MOVIES/1.VP6": a few seconds of generated pictures (a road
// running towards a low sun under an evening sky, its centre dashes coming at the viewer), every
// frame a key frame of flat 8 x 8 blocks, coded as the game's movie player reads them.
#include <cstdint>
#include <string>
#include <vector>

namespace WorldData
{
constexpr uint32_t kIntroMovie = 1;
constexpr char kIntroMoviePath[] = "UI/MOVIES/1.VP6";
constexpr uint16_t kIntroMovieWidth = 320;
constexpr uint16_t kIntroMovieHeight = 192;
constexpr uint32_t kIntroMovieFrames = 150;
constexpr uint32_t kIntroMovieRate = 30; // frames a second (the scale is 1)

// One picture's wanted sample of every 8 x 8 block: the luma of the 2 x 2 blocks of each
// macroblock and the macroblock's U and V, in the order the frame codes them (row by row, each
// macroblock's four luma blocks, then U, then V).
std::vector<uint8_t> IntroMovieLevels(uint32_t frame);
// One key frame whose blocks decode to the levels (each within a quantiser step).
std::vector<uint8_t> FlatKeyFrame(uint32_t columns, uint32_t rows, const std::vector<uint8_t>& levels);
// The whole file: the 32-byte header record, then one record per frame.
std::vector<uint8_t> BuildIntroMovie();
bool WriteMovieData(const std::string& folder, std::string* error);
} // namespace WorldData
