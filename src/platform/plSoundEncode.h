// Encoding sound files: 16-bit PCM samples to Ogg Vorbis through libsndfile, for the tools that
// make the sample data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Encodes interleaved samples (channels 1 or 2, rate 8000 to 192000) as Ogg Vorbis at the given
// quality (0 to 1) into bytes. False with the reason on bad arguments.
bool EncodeOggVorbis(const std::vector<std::int16_t>& samples, int channels, int rate, double quality,
                     std::string& bytes, std::string& error);

// The same written to path. False with the reason on bad arguments or when the file cannot be
// written ("PATH: cannot be written (REASON)"); a plain file left half written is removed.
bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& samples, int channels,
                    int rate, double quality, std::string& error);

}  // namespace Platform
