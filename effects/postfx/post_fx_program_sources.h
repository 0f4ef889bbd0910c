#pragma once
#include <cstdint>
#include <string>

// The assembly of the post-processing chain's programs. Every vertex program reads the 20-byte
// full-screen vertex (position v0, texture coordinate v1).

// Bloom and exposure.
std::string BloomDownsampleVertexSource();
std::string BloomDownsamplePixelSource();
std::string PassThroughVertexSource();
std::string BloomThresholdPixelSource();
// The separable 9-tap blur: the vertex program steps along x (horizontal) or y by kScale.x.
std::string BloomBlurVertexSource(bool horizontal);
// Without `add`, the plain blur; with it, the vertical pass that weights the colour and adds the
// lower level.
std::string BloomBlurPixelSource(bool add);

// Depth of field.
std::string DepthOfFieldDownsamplePixelSource();
std::string DepthOfFieldBlurPixelSource(bool threeDirections);

// The composite's pair of one permutation (colour cube + 2 depth of field + 4 heat-haze blur or
// 8 plain blur); the pixel program's variant 2 reads the depth texture as RAWZ bytes.
std::string CompositeVertexSource(uint32_t permutation);
std::string CompositePixelSource(uint32_t permutation, uint32_t variant);
