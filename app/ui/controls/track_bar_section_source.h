// What the track bar needs of an attached section bar: its sections, its colours for them
// and its visible zoom range. The track bar then paints the sections in place of its zones
// and the zoom range as its selection, an overview of the whole time line.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "foundation/ui/windows_colour.h"

namespace pelvor {

enum class ETrackBarSectionKind { Other, Keep, Cut };

struct TTrackBarSection {
    double TimeIn = 0;
    double TimeOut = 0;
    ETrackBarSectionKind Kind = ETrackBarSectionKind::Other;
};

class ITrackBarSectionSource {
public:
    virtual ~ITrackBarSectionSource() = default;
    // None when the bar has no section collection.
    virtual std::optional<std::vector<TTrackBarSection>> Sections() const = 0;
    virtual TColor SectionColor() const = 0;
    virtual TColor SectionCutColor() const = 0;
    virtual double ZoomLowerBound() const = 0;
    virtual double ZoomUpperBound() const = 0;
    // The track bar repaints through `handler` whenever any of the above changes; none
    // detaches it. A source that never changes may ignore it.
    virtual void SetOnSourceChange(std::function<void()> handler) { static_cast<void>(handler); }
};

} // namespace pelvor
