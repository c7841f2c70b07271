// Reading the file system of an image or of a disc session back into the tree: volume
// recognition, the choice between UDF, Joliet and ISO 9660, and settling files read back
// against files scanned from disk.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/statfs.h>

#include "foundation/unicode_text.h"
#include "storage/cue_sheet.h"
#include "storage/image_tree.h"
#include "storage/iso_names.h"
#include "storage/iso_tree_reader.h"
#include "storage/iso_volume_descriptor.h"
#include "storage/latin1_text.h"
#include "storage/medium_reader.h"
#include "storage/raw_sector_stream.h"
#include "storage/udf_tree_reader.h"
#include "storage/zel_file_stream.h"
#include "storage/zel_istream.h"

namespace pelvor {
namespace {

// The boot system identifier an El Torito boot record carries in its volume descriptor.
constexpr char kElToritoSystemId[] = "EL TORITO SPECIFICATION";

// Sectors looked at from the session start. ISO 9660 leaves the first 16 to the system area and
// starts its descriptors at sector 16, so 32 sectors (64 KiB) take in that area and the 16 sectors
// behind it.
constexpr std::uint32_t kRecognitionSectors = 32;

// The three values are the last characters of the Joliet escape sequences for UCS-2 levels 1, 2
// and 3: "@", "C" and "E".
bool IsJolietEscape(std::uint8_t last) {
    return last == 0x40 || last == 0x43 || last == 0x45;
}

void TakeIsoDescriptor(TIsoVD& vd, std::uint32_t sector, TIsoParameters& part) {
    part.SystemID = vd.Text(IsoText::SystemIdentifier);
    part.VolumeId = vd.Text(IsoText::VolumeIdentifier);
    part.VolumeSetId = vd.Text(IsoText::VolumeSetId);
    part.PublisherId = vd.Text(IsoText::PublisherId);
    part.DataPreparerId = vd.Text(IsoText::DataPreparerId);
    part.ApplicationId = vd.Text(IsoText::ApplicationId);
    // Identifiers are padded with blanks on the medium.
    for (std::string* id : {&part.SystemID, &part.VolumeId, &part.VolumeSetId, &part.PublisherId,
                            &part.DataPreparerId, &part.ApplicationId})
        while (!id->empty() && (id->back() == ' ' || id->back() == '\0'))
            id->pop_back();
    part.CreationDateTime = vd.Date(IsoDate::VolCreationDateTime);
    part.ModificationDateTime = vd.Date(IsoDate::VolModificationDateTime);
    part.ExpirationDateTime = vd.Date(IsoDate::VolExpirationDateTime);
    part.EffectiveDateTime = vd.Date(IsoDate::VolEffectiveDateTime);
    part.TimeBiais = vd.TimeBiais();
    // A sector other than 0 here also marks the descriptor as present: ReadTreeOf skips a volume
    // whose VDLba is 0.
    part.VDLba = sector;
    part.LPathTableLba = vd.LPathTableLocation();
    part.MPathTableLba = vd.MPathTableLocation();
    part.PathTablesSize = vd.PathTableSize();
}

// Fills Vol from the 32 sectors of the session start on; true when an ISO 9660 descriptor
// or a usable UDF root was found.
bool RecognizeVolume(MediumReader& medium, UdfVolumeReader& udf, std::uint32_t start,
                     TVolumeParameters& vol) {
    // This also keeps the subtraction below from wrapping when the session would start behind the
    // end of the medium.
    if (start >= medium.SectorCount()) return false;
    // A short medium is read up to its end: 20 sectors with start 0 give a count of 20, not 32.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kRecognitionSectors, medium.SectorCount() - start));
    std::vector<std::uint8_t> sectors;
    if (!medium.ReadSectors(sectors, start, count)) return false;
    bool iso = false, udfPresent = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = &sectors[std::size_t{i} * MediumReader::kSectorSize];
        const bool cd001 = std::memcmp(s + 1, "CD001", 5) == 0;
        // Type 0 is a boot record. The 23 characters of the identifier are compared without the
        // closing zero of the constant.
        if (s[0] == 0 && cd001 && std::memcmp(s + 7, kElToritoSystemId, 23) == 0)
            vol.EltoritoLba = start + i;
        if (s[0] == 0 && s[6] == 1 && s[7] == 0 &&
            (std::memcmp(s + 1, "NSR02", 5) == 0 || std::memcmp(s + 1, "NSR03", 5) == 0)) {
            udfPresent = true;
            // The recorded sector is the one before the NSR descriptor: found at start + 18, it
            // gives start + 17. When the descriptor is the first sector of the window there is
            // none before it, and start itself is taken.
            vol.Udf.BVRSLba = i > 0 ? start + i - 1 : start;
        }
        if ((s[0] == 1 || s[0] == 2) && cd001) {
            iso = true;
            TIsoVD vd(std::span<const std::uint8_t, TIsoVD::kSize>(s, TIsoVD::kSize));
            // Byte 90 is the third byte of the escape sequences field, which begins at offset 88
            // of a supplementary descriptor.
            TakeIsoDescriptor(vd, start + i,
                              s[0] == 2 && IsJolietEscape(s[90]) ? vol.Joliet : vol.Iso);
            // ISO 9660 and Joliet descriptors may state different sizes; the larger one is kept
            // whichever comes first.
            vol.VolumeSize = std::max<std::int64_t>(vol.VolumeSize, vd.VolumeSpaceSize());
        }
    }
    // UDF is examined after the loop, once the recognition sequence has been seen. PartitionStart
    // 0 means "no usable UDF" to the return below and to ReadTreeOf, so a failed attempt must put
    // it back to 0 for Joliet or ISO 9660 to be used.
    if (udfPresent && !udf.Recognize(start, vol)) vol.Udf.PartitionStart = 0;
    return iso || vol.Udf.PartitionStart != 0;
}

// Times are compared in whole seconds, as the media record them: a source's fraction of a
// second does not make it newer. Half a millisecond absorbs the day-fraction's rounding.
std::int64_t WholeSeconds(TDateTime time) {
    return static_cast<std::int64_t>(std::floor(time * 86400.0 + 0.0005));
}

// Both times are cut to seconds before subtracting: 10.9 s and 10.1 s give 0, while 11.0 s and
// 10.9 s give 1. A positive result means that the first time is the later one.
std::int64_t WholeSecondsBetween(TDateTime later, TDateTime earlier) {
    return WholeSeconds(later) - WholeSeconds(earlier);
}

// Whether the copy on the medium stays, by the policy, against a new file from disk.
bool KeepsMediumCopy(TFILE_UPDATE_POLICY policy, const TFileEntry& fresh, std::int64_t size,
                     const TOn_Media_File_Time& times) {
    const bool sameSize = fresh.Size() == size;
    const std::int64_t seconds =
        WholeSecondsBetween(fresh.UTCModificationTime(), times.modification_time);
    const bool newer = seconds > 0;
    const bool sameTime = seconds == 0;
    switch (policy) {
    // The policy names tell when the disk file replaces the medium's copy, so the cases return the
    // opposite condition. Here the copy stays when the sizes agree and the disk file is not newer.
    case FUP_OLDERORSIZEDIFFER:
        return sameSize && !newer;
    case FUP_NEVER:
        return true;
    case FUP_SIZEDIFFER:
        return sameSize;
    case FUP_OLDER:
        return !newer;
    case FUP_DATEDIFFER:
        return sameTime;
    case FUP_SIZEORDATEDIFFER:
        // A difference of one second in either direction still counts as the same date.
        return sameSize && std::llabs(seconds) < 2;
    case FUP_SIZEANDDATEDIFFER:
        // Replacement needs both size and date to differ, so one of them being equal is enough to
        // keep the copy.
        return sameSize || sameTime;
    case FUP_ALWAYS:
    // Nothing is asked at this point: the disk file stays, just as with FUP_ALWAYS.
    case FUP_ASK:
        return false;
    }
    return false;
}

} // namespace

// Results of an earlier read are dropped first, so a failure leaves no previous session behind.
// The media stream is dropped too, which is why callers store theirs after this returns. Once a
// volume is recognized, FHasPrecedentSession stays true even if reading its tree fails.
bool TImageTree::ReadFileSystem(TStream* s, std::uint32_t sessionStartLba) {
    FPrecedentSessionStartLba = sessionStartLba;
    FHasPrecedentSession = false;
    FNewSessionStartLba = 0;
    FNewSessionFreeBlocks = 0;
    FVideoDVDStartSector = 0;
    FPsVol.Clear();
    FMediaStream.reset();
    if (!s) return false;

    MediumReader medium(*s);
    UdfVolumeReader udf(*this, medium);
    if (!RecognizeVolume(medium, udf, sessionStartLba, FPsVol)) return false;
    FHasPrecedentSession = true;
    const bool ok = ReadTreeOf(medium, udf);
    // The message explains a tree that may be incomplete; the result remains what the tree reader
    // returned.
    if (medium.BudgetExhausted())
        AddLog(LK_ERROR, "Damaged file system: its tables name more data than the medium holds; "
                         "reading stopped");
    return ok;
}

// UDF is preferred, then Joliet, then ISO 9660, and one file system alone is read. If the chosen
// reader fails, the next one is not tried.
bool TImageTree::ReadTreeOf(MediumReader& medium, UdfVolumeReader& udf) {
    if (FPsVol.Udf.PartitionStart != 0) {
        SetFileOpGlobal(0, FPsVol.Udf.FileCount);
        return udf.ReadTree();
    }
    // With this option a volume without UDF adds no files, and that counts as success.
    if (rfs_OnlyVideoDvdFiles) return true;
    if (FPsVol.Joliet.VDLba != 0 && FPsVol.Joliet.LPathTableLba != 0)
        return ReadIsoTree(*this, medium, FPsVol.Joliet, true);
    if (FPsVol.Iso.VDLba != 0 && FPsVol.Iso.LPathTableLba != 0)
        return ReadIsoTree(*this, medium, FPsVol.Iso, false);
    return false;
}

// Runs recognition alone, at the session start remembered by the last ReadFileSystem, and replaces
// FPsVol with what it finds.
bool TImageTree::CheckFsInPrecedentSession(TStream& s) {
    FPsVol.Clear();
    MediumReader medium(s);
    UdfVolumeReader udf(*this, medium);
    return RecognizeVolume(medium, udf, FPrecedentSessionStartLba, FPsVol);
}

bool TImageTree::IntfReadFileSystem(const std::shared_ptr<IStream>& mediaStream,
                                    std::int32_t sessionStartLba) {
    if (!mediaStream || sessionStartLba < 0) return false;
    const bool ok =
        ReadFileSystem(mediaStream->GetNativeStream(), static_cast<std::uint32_t>(sessionStartLba));
    // Must follow ReadFileSystem, which resets this member. Imported files later read their data
    // through it in TFileEntry::GetMediaReadStream.
    FMediaStream = mediaStream;
    return ok;
}

bool TImageTree::ReadIso(const std::string& srcIso) {
    if (IsCueSheetName(srcIso)) {
        TCueSheet sheet;
        try {
            if (ReadCueSheet(srcIso, sheet)) return ReadCueImage(srcIso, sheet);
            AddLog(LK_CRITICAL, "Errors in CUE decoding");
        } catch (const ECueSheetError& e) {
            AddLog(LK_CRITICAL, "Exception in CUE decoder : %s", {std::string(e.what())});
        }
        return false;
    }
    std::error_code error;
    // The overload with an error code makes a missing or unreadable path a plain false instead of
    // an exception.
    if (!std::filesystem::is_regular_file(srcIso, error)) return false;
    std::unique_ptr<TZelFileStream> file = TZelFileStream::Create_to_read(srcIso);
    if (!file || !file->Opened()) return false;
    return ReadImageStream(std::move(file), srcIso, srcIso);
}

bool TImageTree::ReadCueImage(const std::string& sheetPath, const TCueSheet& sheet) {
    std::shared_ptr<TZelFileStream> file = TZelFileStream::Create_to_read(sheet.DataFile);
    // Two slices are the minimum, because the layout below needs a start and an end: slices 150
    // and 1150 give a start of 150 and a length of 1000.
    if (!file || !file->Opened() || sheet.Slices.size() < 2) {
        AddLog(LK_ERROR, "The data file \"%s\" cannot be read", {sheet.DataFile});
        return false;
    }
    // The file system starts with the first track; the last slice is where the data ends.
    const TRawSectorLayout layout{sheet.SectorSize, sheet.UserDataOffset(), sheet.Slices.front(),
                                  sheet.Slices.back() - sheet.Slices.front()};
    return ReadImageStream(std::make_unique<TRawSectorStream>(std::move(file), layout), sheetPath,
                           sheet.DataFile);
}

bool TImageTree::ReadImageStream(std::unique_ptr<TStream> stream, const std::string& image,
                                 const std::string& hostFile) {
    DetectSourceDriveType(hostFile);
    FileAccessPrefix = "iso<" + image + ">";
    // Ownership passes from the unique_ptr to the TZelIStream. If reading fails below, the last
    // reference goes at the return and FMediaStream stays empty.
    auto opened = std::make_shared<TZelIStream>(stream.release(), true);
    if (!ReadFileSystem(opened->GetNativeStream(), 0)) return false;
    FMediaStream = opened;
    return true;
}

void TImageTree::DetectSourceDriveType(const std::string& path) {
    // Optical file systems stand for removable media; shared ones for the network.
    static constexpr long kRemovable[] = {0x9660, 0x15013346};
    static constexpr long kRemote[] = {
        0x6969, 0x517B,    static_cast<long>(0xFF534D42), static_cast<long>(0xFE534D42),
        0x564C, 0x65735546};
    // Cleared first, so that a path statfs cannot examine counts as neither removable nor remote.
    FRemovableRoot = FRemoteRoot = false;
    // A path of more than three characters that starts with two backslashes is a network share and
    // is settled without asking the system.
    if (path.size() > 3 && path.rfind("\\\\", 0) == 0) {
        FRemoteRoot = true;
        return;
    }
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0) return;
    const auto type = static_cast<long>(info.f_type);
    for (const long t : kRemovable)
        if (type == t) FRemovableRoot = true;
    for (const long t : kRemote)
        if (type == t) FRemoteRoot = true;
}

bool TImageTree::AddImportedFile(TDirEntry& folder, const std::u16string& name,
                                 const std::string& accessPath, bool longNameLookup,
                                 const TOn_Media_File_Time& times, std::int64_t size,
                                 const Tfile_fragments& fragments, std::uint32_t attributes) {
    TFileEntry* existing = nullptr;
    // A clash with a file from disk is possible only when the tree holds such files; otherwise the
    // search through the folder is saved.
    if (FHasHDFiles) {
        for (std::int32_t i = 0; i < folder.FileCount() && !existing; ++i) {
            TFileEntry& file = folder.GetFileList(i);
            // ISO identifiers are held as Latin-1 bytes and are converted before the comparison,
            // which ignores case for both kinds of name.
            if (SameLongName(longNameLookup ? file.JolietName()
                                            : Utf8ToUtf16(Latin1ToUtf8(file.CompIsoName())),
                             name))
                existing = &file;
        }
    }
    if (!existing) {
        TFileEntry& file = folder.AddFile(accessPath, attributes, times, name, fragments, size);
        AdvanceFileOpGlobal(1);
        if (DoImportFile(file)) return true;
        // The file had to be added before DoImportFile could judge it. Removing it destroys the
        // entry, whose destructor takes its size out of the tree's totals; the reference is dead
        // from here on.
        folder.RemoveFile(file);
        return false;
    }
    if (!KeepsMediumCopy(DupeFilePolicy, *existing, size, times)) return false;
    // The existing entry is turned into the medium's copy instead of being replaced, so its names,
    // times and place in the folder stay as they were.
    existing->TakeMediaCopy(accessPath, attributes, size, fragments);
    return true;
}

} // namespace pelvor
