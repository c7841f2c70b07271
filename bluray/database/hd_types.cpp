/*
 * Only otLegacy83 gets the three-letter extensions; the other modes share the four-letter set.
 */
#include "bluray/database/hd_types.h"

namespace pelvor {

rExtension HdExtensionsFor(EHdOutputType mode) {
    if (mode == EHdOutputType::otLegacy83) return {"BDM", "BDM", "MPL", "CPI", "MTS", "SSF"};
    return {"bdmv", "bdmv", "mpls", "clpi", "m2ts", "ssif"};
}

} // namespace pelvor
