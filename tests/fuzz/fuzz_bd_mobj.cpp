// Feeds arbitrary bytes to the movie object reader, describes every command read and writes
// the file back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bluray/database/movie_object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelvor::TMovieObjectBDMV file;
    file.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    for (const pelvor::TMovieObject& object : file.MovieObjects)
        for (const pelvor::TNavigationCommand& command : object.NavigationCommand.Items) {
            std::uint32_t dst = command.DstWord();
            std::uint32_t src = command.SrcWord();
            command.opSet(dst, src);
            (void)command.opCompare(dst, src);
            (void)command.Output();
        }
    pelvor::TMovieObjectBDMV again;
    again.LoadFromBytes(file.ToBytes());
    return 0;
}
