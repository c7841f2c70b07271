/*
 * Holds one table of disc kinds for the process and answers questions about it. The table is built
 * from fixed rows on first use, and the public readers hand out copies, or text made from a copy,
 * so no caller keeps a reference into shared data. Each access to the table takes the same lock,
 * because one setting rewrites the DVD-R and DVD-RW rows while a drive check may be reading.
 */
#include "drives/writer_list/disc_kinds.h"

#include <mutex>

namespace pelvor {
namespace {

const TAllowedBurnModes kCdModes{0, 1, 4, 5, 6, 7, 8};
const TAllowedBurnModes kDvdModes{0, 2, 4, 5, 6, 7, 8};
// Mode 7 is left out here; SetMultisessionWithDvdMinusR adds it to the rows when allowed.
const TAllowedBurnModes kDvdMinusModes{0, 2, 4, 5, 6, 8};
const TAllowedBurnModes kBdModes{0, 3, 5, 6, 8};

// Sizes of the kinds no list shows are read by nothing; they hold the usual capacities.
TDiscInfosTable InitialTable() {
    return {{
        {"No disk", false, 0, 0, MT_NONE, {99}},
        {"ISO", false, 0, 0, MT_NONE, {5}},
        {"CD-RW", false, 737'272'000, 4800, MT_CD, kCdModes},
        {"CD-R 74", true, 688'588'800, 4440, MT_CD, kCdModes},
        {"CD-R 80", true, 737'272'000, 4800, MT_CD, kCdModes},
        {"CD-R 90", true, 838'860'800, 5400, MT_CD, kCdModes},
        {"CD-R 99", true, 912'261'120, 5940, MT_CD, kCdModes},
        {"Mini DVD SL", true, 1'463'386'112, 0, MT_DVD, kDvdModes},
        {"Mini DVD DL", true, 2'926'772'224, 0, MT_DVD, kDvdModes},
        {"DVD-R SL (DVD-5)", false, 4'700'372'992, 0, MT_DVD, kDvdMinusModes},
        {"DVD-R DL (DVD-9)", false, 8'543'666'176, 0, MT_DVD, kDvdMinusModes},
        {"DVD-RW", false, 4'700'372'992, 0, MT_DVD, kDvdMinusModes},
        {"DVD+R SL (DVD-5)", true, 4'700'372'992, 0, MT_DVD, kDvdModes},
        {"DVD+R DL (DVD-9)", true, 8'547'991'552, 0, MT_DVD, kDvdModes},
        {"DVD+RW", false, 4'700'372'992, 0, MT_DVD, kDvdModes},
        {"DVD+RW DL", false, 8'547'991'552, 0, MT_DVD, kDvdModes},
        {"BD-7.5", true, 7'507'594'445, 0, MT_BD, kBdModes},
        {"BD-25", true, 25'025'314'816, 0, MT_BD, kBdModes},
        {"BD-50", true, 50'050'629'632, 0, MT_BD, kBdModes},
    }};
}

// The user-interface thread changes the table while drive checks read it.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

TDiscInfosTable& Table() {
    static TDiscInfosTable table = InitialTable();
    return table;
}

} // namespace

TDiscInfosTable DiscInfosTable() {
    const std::lock_guard lock(TableLock());
    return Table();
}

TDiscInfos DiscInfosOf(TDiscKind kind) {
    const std::lock_guard lock(TableLock());
    // The kind is the row index, so InitialTable must keep its rows in the order of TDiscKind:
    // CdRw is 2 and finds the third row.
    return Table()[static_cast<std::size_t>(kind)];
}

void SetMultisessionWithDvdMinusR(bool allowed) {
    const std::lock_guard lock(TableLock());
    for (const TDiscKind kind :
         {TDiscKind::DvdMinusRSl, TDiscKind::DvdMinusRDl, TDiscKind::DvdMinusRw}) {
        TAllowedBurnModes& modes = Table()[static_cast<std::size_t>(kind)].ProjectModeCompatible;
        if (allowed)
            modes.Include(kModeMultisessionDisc);
        else
            modes.Exclude(kModeMultisessionDisc);
    }
}

std::string GetSuitableMediaList(unsigned mode) {
    std::string text;
    std::string previousGroup;
    for (const TDiscInfos& row : DiscInfosTable()) {
        if (!row.ProjectModeCompatible.Contains(mode)) continue;
        // The first four characters make the group: CD-RW and CD-R 74 both give CD-R and share a
        // line, while DVD-R and DVD+R give DVD- and DVD+ and do not.
        const std::string group = row.Name.substr(0, 4);
        text += text.empty() || group != previousGroup ? "\r  - " : ", ";
        text += row.Name;
        previousGroup = group;
    }
    return text.empty() ? text : text + "\r";
}

} // namespace pelvor
