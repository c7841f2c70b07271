// In a file of several programmes (a broadcast multiplex in one transport stream) each
// programme runs on its own clock, and one may jump while the others go on. The file's
// sections, which every stream shares, cannot take such a jump: a section opened for one
// programme would move under the others as they go on, and its sound would be placed later and
// later. Instead the jump is taken out of the programme's streams: each goes on from its line,
// as a decoder of that programme plays it, and all of them by the one amount its first stream
// jumped by, so its pictures and sound stay in step. A file whose streams share one clock
// (Matroska) opens each stream as a programme of its own: its reader takes a sound's leap out
// only where the other streams stay behind, as damage to that sound's times.
#pragma once

#include <map>
#include <vector>

namespace pelvor {

class TProgrammeClocks {
public:
    // `programmes`: the streams of each programme; fewer than two programmes: nothing applies.
    void Open(const std::vector<std::vector<int>>& programmes);
    bool Applies(int stream) const { return FProgrammeOf.contains(stream); }
    // Seconds added to the stream's times.
    double Offset(int stream) const;
    // The stream's clock jumped by `leap` seconds off its line: it takes the jump its programme
    // met (a stream following one that jumped first, within `tolerance` of it), else it is the
    // first and its jump is the programme's. Answers the stream's new offset.
    double Jumped(int stream, double leap, double tolerance);

private:
    std::map<int, int> FProgrammeOf; // by stream
    struct TJump {
        double leap = 0;
        std::vector<int> taken; // streams that met it
    };
    std::map<int, TJump> FLastJump; // by programme
    std::map<int, double> FOffsets; // by stream
};

} // namespace pelvor
