/*
 * Builds the cue sheet of a CD as a flat run of 8-byte entries, for audio or for data, and reads
 * the sector size back out of such a sheet. Both builders let UsableTracks judge the request first
 * and return an empty vector when it finds no tracks. Then they append the lead-in, the index
 * entries of each track and the lead-out through CueSheetBuilder, in disc order. Starts and block
 * count leave out the first pregap, so each index 1 and the lead-out are placed 150 sectors later.
 */
#include "drives/writing/cue_sheet.h"

#include <algorithm>
#include <array>

#include "drives/media/cd_address.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kAudioControl = 0x01; // ADR 1, audio
constexpr std::uint8_t kDataControl = 0x41;  // ADR 1, data track
constexpr std::uint8_t kLeadOutTrack = 0xAA;
constexpr std::int32_t kCueSheetPregap = 150;
constexpr std::size_t kMaxTracks = 99;

// Data forms of main data: what the host sends per sector, or 0 where the drive makes
// the sector itself.
constexpr std::uint8_t kAudioForm = 0x00, kAudioGenerated = 0x01;
constexpr std::uint8_t kMode1Raw = 0x11, kMode1Generated = 0x14;
constexpr std::uint8_t kMode2Raw = 0x31, kMode2Generated = 0x34;

struct FormPair {
    std::uint8_t lead;  // lead-in, lead-out and a generated first pregap
    std::uint8_t track; // the tracks' sectors
};

// The tracks of both cooked layouts get a raw form, so CueDataFormSectorSize gives 2352 for them
// as well. Raw borrows the audio forms.
FormPair FormsOf(TCueLayout layout) {
    switch (layout) {
    case TCueLayout::CookedMode1:
        return {kMode1Generated, kMode1Raw};
    case TCueLayout::CookedXa:
        return {kMode2Generated, kMode2Raw};
    case TCueLayout::Raw:
        break;
    }
    return {kAudioGenerated, kAudioForm};
}

class CueSheetBuilder {
public:
    explicit CueSheetBuilder(std::uint8_t control) : control_(control) {}

    // CueSheetSectorSize picks track, index and form out of bytes 1 to 3, so the order here and
    // the offsets there must change together.
    void Add(std::uint8_t track, std::uint8_t index, std::uint8_t form, std::int32_t sector) {
        std::uint8_t m = 0, s = 0, f = 0;
        FrameToMsf(sector, m, s, f);
        const std::array<std::uint8_t, 8> entry{control_, track, index, form, 0, m, s, f};
        sheet_.insert(sheet_.end(), entry.begin(), entry.end());
    }
    // Moves the bytes out, so this has to be the last call on a builder.
    std::vector<std::uint8_t> Take() { return std::move(sheet_); }

private:
    std::uint8_t control_;
    std::vector<std::uint8_t> sheet_;
};

// The tracks a request describes, or none when its starts cannot lie on a CD: negative,
// not increasing, or past the lead-out.
std::size_t UsableTracks(const TCueSheetRequest& request) {
    const auto& starts = request.trackStarts;
    constexpr std::int32_t kMsfSectors = 100 * 60 * 75; // minutes are two digits
    // The last start closes the list and makes no track, so one track needs two starts.
    if (starts.size() < 2 || request.blockCount <= 0) return 0;
    // Keeps the lead-out within two-digit minutes: the largest count let through is 449,849, which
    // puts the lead-out at frame 449,999, or 99:59:74.
    if (request.blockCount > kMsfSectors - kCueSheetPregap - 1) return 0;
    const std::size_t tracks = std::min(starts.size() - 1, kMaxTracks);
    for (std::size_t i = 0; i < tracks; ++i) {
        if (starts[i] < 0 || starts[i] >= request.blockCount) return 0;
        if (i > 0 && starts[i] <= starts[i - 1]) return 0;
    }
    return tracks;
}

std::uint8_t TrackNumber(std::size_t i) {
    return static_cast<std::uint8_t>(i + 1);
}

} // namespace

std::vector<std::uint8_t> AudioCueSheet(const TCueSheetRequest& request, bool noAudioGap) {
    const std::size_t tracks = UsableTracks(request);
    if (tracks == 0) return {};
    CueSheetBuilder sheet(kAudioControl);
    sheet.Add(0, 0, kAudioGenerated, 0);
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::int32_t start = request.trackStarts[i];
        // Track 1 keeps its index 0 even without gaps. Starts 0, 1000, 2000 with 2000 blocks give
        // index 0 and 1 at 0 and 150, then 1000 and 1150, and the lead-out at 2150; noAudioGap
        // drops only the entry at 1000.
        if (i == 0)
            sheet.Add(1, 0, request.secondTry ? kAudioGenerated : kAudioForm, start);
        else if (!noAudioGap)
            sheet.Add(TrackNumber(i), 0, kAudioForm, start);
        sheet.Add(TrackNumber(i), 1, kAudioForm, start + kCueSheetPregap);
    }
    sheet.Add(kLeadOutTrack, 1, kAudioGenerated, request.blockCount + kCueSheetPregap);
    return sheet.Take();
}

std::vector<std::uint8_t> DataCueSheet(const TCueSheetRequest& request, TCueLayout layout) {
    const std::size_t tracks = UsableTracks(request);
    if (tracks == 0) return {};
    const FormPair forms = FormsOf(layout);
    CueSheetBuilder sheet(kDataControl);
    sheet.Add(0, 0, forms.lead, 0);
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::int32_t start = request.trackStarts[i];
        // On a second try the drive makes the first pregap itself; later pregaps keep the track
        // form.
        const bool generatedPregap = i == 0 && request.secondTry;
        sheet.Add(TrackNumber(i), 0, generatedPregap ? forms.lead : forms.track, start);
        sheet.Add(TrackNumber(i), 1, forms.track, start + kCueSheetPregap);
    }
    sheet.Add(kLeadOutTrack, 1, forms.lead, request.blockCount + kCueSheetPregap);
    return sheet.Take();
}

std::uint32_t CueDataFormSectorSize(std::uint8_t dataForm) {
    // The mask drops the two sub-channel bits, so 0x40 counts as 0x00 and gives 2352. Forms the
    // drive generates, such as 0x14, end in the default and give 0.
    switch (dataForm & 0x3F) {
    case 0x00: // CD-DA
    case 0x11: // mode 1, raw
    case 0x21: // XA, raw
    case 0x31: // mode 2, raw
        return 2352;
    case 0x10: // mode 1, user data
        return 2048;
    case 0x20: // XA with sub-header
    case 0x30: // mode 2
        return 2336;
    default:
        return 0;
    }
}

// Looks at index 1 because a pregap may have a generated form, which has no host sector size. An
// empty sheet gives 0.
std::uint32_t CueSheetSectorSize(const std::vector<std::uint8_t>& sheet) {
    for (std::size_t at = 0; at + 8 <= sheet.size(); at += 8)
        if (sheet[at + 1] != 0 && sheet[at + 1] != kLeadOutTrack && sheet[at + 2] == 1)
            return CueDataFormSectorSize(sheet[at + 3]);
    return 0;
}

} // namespace pelvor
