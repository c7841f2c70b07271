// The lines the reader says of damaged times it mends. One damaged stretch breaks the times of
// many packets of a stream alike: the first of each kind in each stream is said where it lies,
// the later ones are counted and said in one line when the reading ends. A stream read only
// for the other streams' timeline says none: its damage reaches no output.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"

namespace pelvor {

class TDamageLines {
public:
    // `kind` names what was mended in the count's line ("pictures placed by their decoding
    // time"); `pattern` and `args` make the first one's line.
    template <class... Args>
    void Say(int stream, std::string_view kind, std::string_view pattern, const Args&... args) {
        if (Counted(stream, kind)) AddLogFmt(LK_WARNING, pattern, args...);
    }
    void Quiet(int stream) { Fquiet.insert(stream); }
    // The counts of the lines not said yet, one line a stream and kind.
    void Report();

private:
    struct TKind {
        int stream;
        std::string kind;
        int more = 0;
    };
    // Counts one line of the stream and kind: whether it is the first, to be said.
    bool Counted(int stream, std::string_view kind);

    std::vector<TKind> Fkinds;
    std::set<int> Fquiet;
};

} // namespace pelvor
