/*
 * Answers which media a drive model handles and at what speeds, and builds the standard writers. A
 * writer is built up family by family, CD first, then DVD, then BD, and returned as soon as the
 * requested family is covered, so a larger writer keeps all the abilities of the smaller ones.
 */
#include "platform/virtual_drive/virtual_drive_model.h"

#include <algorithm>

namespace pelvor::platform {
namespace {

using P = MediumProfile;

bool Contains(const std::vector<MediumProfile>& list, MediumProfile profile) {
    return std::find(list.begin(), list.end(), profile) != list.end();
}

} // namespace

MediaSpeeds VirtualDriveModel::SpeedsFor(const VirtualMedium* medium) const {
    if (medium) {
        const auto family = static_cast<std::size_t>(FamilyOf(medium->profile));
        // The family's numeric value is the index. A BD writer thus offers a CD at most 7056 for
        // reading, but reports 35960 with no disc loaded.
        if (family < familySpeeds.size()) return familySpeeds[family];
    }
    return {maxReadSpeed, writeSpeeds};
}

bool VirtualDriveModel::CanRead(MediumProfile profile) const {
    return Contains(readable, profile);
}
bool VirtualDriveModel::CanWrite(MediumProfile profile) const {
    return Contains(writable, profile);
}

VirtualDriveModel StandardWriterModel(MediumFamily family) {
    VirtualDriveModel model;
    model.readable = {P::CdRom, P::CdR, P::CdRw};
    model.writable = {P::CdR, P::CdRw};
    model.product = "VIRTUAL CD-RW";
    model.maxReadSpeed = 7056; // 40x CD
    model.writeSpeeds = {8467, 7056, 4234, 1764};
    // Stores a copy, so the later stages can overwrite the general speeds without touching this
    // entry. Entries must be pushed in the numeric order of MediumFamily, which SpeedsFor relies
    // on.
    model.familySpeeds.push_back({model.maxReadSpeed, model.writeSpeeds});
    if (family == MediumFamily::Cd) return model;

    const std::vector<MediumProfile> dvd{
        P::DvdRom,    P::DvdMinusR, P::DvdMinusRwRestricted, P::DvdMinusRwSequential,
        P::DvdPlusRw, P::DvdPlusR,  P::DvdPlusRDualLayer};
    model.readable.insert(model.readable.end(), dvd.begin(), dvd.end());
    // Skips the first element, so the read-only DvdRom must stay at the head of the list.
    model.writable.insert(model.writable.end(), dvd.begin() + 1, dvd.end());
    model.product = "VIRTUAL DVD-RW";
    model.maxReadSpeed = 22160; // 16x DVD
    model.writeSpeeds = {33240, 22160, 11080, 5540};
    model.familySpeeds.push_back({model.maxReadSpeed, model.writeSpeeds});
    if (family == MediumFamily::Dvd) return model;

    model.readable.insert(model.readable.end(), {P::BdRom, P::BdR, P::BdRe});
    model.writable.insert(model.writable.end(), {P::BdR, P::BdRe});
    model.product = "VIRTUAL BD-RE";
    model.maxReadSpeed = 35960; // 8x BD
    model.writeSpeeds = {53940, 35960, 17980, 8990};
    model.familySpeeds.push_back({model.maxReadSpeed, model.writeSpeeds});
    return model;
}

} // namespace pelvor::platform
