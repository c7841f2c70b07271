/*
 * Keeps one record per stream and kind, so a repeated message becomes a number that Report prints
 * later.
 */
#include "media/input/damage_lines.h"

#include <algorithm>

namespace pelvor {

bool TDamageLines::Counted(int stream, std::string_view kind) {
    if (Fquiet.contains(stream)) return false;
    const auto known = std::ranges::find_if(
        Fkinds, [&](const TKind& said) { return said.stream == stream && said.kind == kind; });
    if (known == Fkinds.end()) {
        Fkinds.push_back({stream, std::string(kind)});
        return true;
    }
    ++known->more;
    return false;
}

void TDamageLines::Report() {
    for (TKind& said : Fkinds) {
        if (said.more > 0)
            AddLogFmt(LK_WARNING, "Damaged time in stream %d: %d more %s", said.stream, said.more,
                      said.kind);
        // The record itself stays, so a kind seen again after a report is counted and not said as
        // new.
        said.more = 0;
    }
}

} // namespace pelvor
