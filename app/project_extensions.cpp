// The file types a project accepts, by group, with the categories each one counts in.
#include <span>

#include "app/project_modes.h"
#include "foundation/localise_string.h"

namespace pelvor {
namespace {

// Holds the accepted file types as constant rows that RegisterProjectExtensions walks from top to
// bottom, handing each group to the filter first and then that group's extensions. The rows keep
// only pointers and list views, so what they refer to must last as long as the table.
struct ExtensionRow {
    // Written without a leading dot. The DVD index row holds a whole file name, VIDEO_TS.IFO,
    // instead of an extension.
    const char* Extension;
    // Never null: a row without a text of its own, such as ifo or clpi, passes an empty string on.
    const char* Description;
    // A row may count in several categories: vob carries both ET_Video and ET_DvdVideo. Copying
    // the list copies a view, not its elements.
    std::initializer_list<TExtensionType> Types;
};

// One heading with the extensions registered under it; a group may hold a single row, as the AVI
// one does.
struct GroupRow {
    const char* Description;
    std::initializer_list<ExtensionRow> Extensions;
};

// The lists shared by the rows stay at namespace scope because the table's copies point at their
// elements; as locals of a function they would leave the rows dangling.
constexpr std::initializer_list<TExtensionType> kVideo{ET_Video};
constexpr std::initializer_list<TExtensionType> kAudio{ET_Audio};
constexpr std::initializer_list<TExtensionType> kVideoAudio{ET_Video, ET_Audio};
constexpr std::initializer_list<TExtensionType> kDvd{ET_DvdVideo};
constexpr std::initializer_list<TExtensionType> kBluRay{ET_BluRay};

// An extension may stand in several groups with different categories: mp4 is audio in the audio
// group and video in the quicktime one, and asf is split the same way. Each row is registered
// separately, so changing one leaves the other as it was. The Blu-ray rows, m2ts and jpg included,
// carry ET_BluRay alone and do not count as plain video here.
const GroupRow kGroups[] = {
    {"DVD Video Index file", {{"VIDEO_TS.IFO", "", kDvd}}},
    {"Audio Files filter",
     {{"mp2", "MP2 (Mpeg-1 Layer 2)", kAudio},
      {"mp3", "MP3 (Mpeg-1 Layer 3)", kAudio},
      {"wma", "WMA (Windows Media Audio)", kAudio},
      {"ogg", "OGG (Ogg Vorbis Audio File)", kAudio},
      {"ape", "APE (monkey's audio)", kAudio},
      {"mp1", "MP1 (Mpeg-1 Layer 1)", kAudio},
      {"mp4", "MP4 (Mpeg-1 Layer 4)", kAudio},
      {"mpga", "MPGA (Mpeg-1 Layer 3)", kAudio},
      {"mpu", "MPU (Mpeg-1 Layer 3)", kAudio},
      {"mpa", "MPA (Mpeg Audio)", kAudio},
      {"aac", "AAC (Mpeg-2 Advanced Audio Coding)", kAudio},
      {"ma4", "MA4 (Mpeg-4 Audio)", kAudio},
      {"flac", "FLAC (Free Lossless Audio Coding)", kAudio},
      {"mpc", "MPC (MusePak)", kAudio},
      {"wav", "WAV (Riff Wave)", kAudio},
      {"wave", "WAVE (Riff Wave)", kAudio},
      {"ac3", "AC3 (Dolby Digital)", kAudio},
      {"dts", "DTS (Digital Theater system)", kAudio},
      {"aif", "AIF (Audio Interchange File format)", kAudio},
      {"au", "AU (Audio file)", kAudio},
      {"mka", "MKA (Matroska Audio)", kAudio},
      {"ra", "RA (Real Audio)", kAudio},
      {"ogg", "", kAudio},
      {"asf", "ASF (ASF Audio File)", kAudio},
      {"wv", "WV (WavPack Audio File)", kAudio}}},
    {"AVI (Audio Video Interleave)", {{"avi", "AVI (Windows video)", kVideo}}},
    {"MPEG (Motion Picture Expert Group)",
     {{"ps", "PS (MPEG program stream)", kVideo},
      {"ts", "TS (MPEG transport stream) - dvb-S, dvb-T", kVideo},
      {"tod", "TS (MPEG transport stream) - video camera", kVideo},
      {"mpeg", "MPEG", kVideo},
      {"mpg", "MPG (MPEG raw)", kVideo},
      {"m4v", "M4V (MPEG-4 video)", kVideo},
      {"dat", "DAT (VCD, SVCD)", kVideo},
      {"m2p", "M2P (MPEG 2 raw)", kVideo}}},
    {"Matroska & Material eXchange Format",
     {{"mkv", "MKV (Matroska)", kVideo}, {"mxf", "MXF (Material eXchange Format)", kVideo}}},
    {"mpeg-4, quicktime",
     {{"mov", "MOV (Quicktime)", kVideo},
      {"mp4", "MP4 (Quicktime)", kVideo},
      {"m4a", "M4A (Quicktime)", kVideoAudio},
      {"3gp", "3GP (3rd generation cellphone video - 3GPP V.1)", kVideo},
      {"3g2", "3G2 (3rd generation cellphone video - 3GPP V.2)", kVideo}}},
    {"Windows media",
     {{"wm", "WM (Windows Media)", kVideo},
      {"wmv", "WMV (Windows Media Video)", kVideo},
      {"asf", "ASF (Advanced Stream Format)", kVideo}}},
    {"Digital Video Recorder",
     {{"wmr", "WMR (Windows Media Recorder)", kVideo},
      {"dvr-ms", "DVR-MS (Digital Video Recorder MicroSoft)", kVideo},
      {"tivo", "TIVO (TiVo Digital Video)", kVideo}}},
    {"X-Video", {{"xvid", "XVID", kVideo}, {"Divx", "DIVX", kVideo}}},
    {"AviSynth script", {{"avs", "AVS (Avisynth)", kVideo}}},
    {"Ogg vorbis & theora",
     {{"ogg", "OGG (Ogg vorbis)", kVideoAudio}, {"ogm", "OGM (Ogg media)", kVideo}}},
    {"Macromedia Flash",
     {{"flv", "FLV (Flash)", kVideo}, {"swf", "SWF (ShockWave Flash)", kVideo}}},
    {"Nullsoft Video", {{"nsv", "NSV (Nullsoft Video)", kVideo}}},
    {"Real media [with support DLL]",
     {{"rm", "RM (Real Media)", kVideoAudio},
      {"ram", "RAM (Real Audio Media)", kVideoAudio},
      {"rv", "RV (Real Video)", kVideo},
      {"rmv", "RMV (Real Media Video)", kVideo},
      {"rmvb", "RMVB (Real Media Video Broadcast)", kVideo}}},
    {"DVD Video/Audio files types",
     {{"bup", "", kDvd},
      {"ifo", "", kDvd},
      {"vob", "", {ET_Video, ET_DvdVideo}},
      {"aob", "", kDvd},
      {"mkb", "", kDvd}}},
    // Every member kind of a BDMV tree, in its long and its 8.3 (AVCHD) names: a structure
    // missing one of them has no playable title.
    {"Blu-ray Video files types",
     {{"bdmv", "", kBluRay},
      {"bdm", "", kBluRay},
      {"clpi", "", kBluRay},
      {"cpi", "", kBluRay},
      {"mpls", "", kBluRay},
      {"mpl", "", kBluRay},
      {"mts", "MTS (AVCHD Blu-Ray Video File)", kBluRay},
      {"m2ts", "M2TS (BDAV Blu-Ray Video File)", kBluRay},
      {"ssif", "", kBluRay},
      {"ssf", "", kBluRay},
      {"bdjo", "", kBluRay},
      {"jar", "", kBluRay},
      {"otf", "", kBluRay},
      {"xml", "", kBluRay},
      {"jpg", "", kBluRay}}},
};

} // namespace

// Adds to the filter it is given and clears nothing first, so a second call on the same filter
// hands it every row again.
void RegisterProjectExtensions(TExtensionFilter& filter) {
    // Only these two captions go through localise_string, at the time of the call; the table's
    // descriptions are passed as written.
    filter.AllFilesString = localise_string("All supported files");
    filter.AnyFilesString = localise_string("Any file");
    for (const GroupRow& group : kGroups) {
        // The group is registered before its rows because each of them needs the returned pointer
        // to be tied to it.
        TExtensiongroup* registered = filter.RegisterExtensiongroup(group.Description, nullptr);
        // ExtensionTypesOf turns the row's list into the set the filter takes, so the vob row
        // arrives as one registration with two categories, not as two registrations.
        for (const ExtensionRow& row : group.Extensions)
            filter.RegisterExtension(row.Extension, row.Description, ExtensionTypesOf(row.Types),
                                     registered);
    }
}

} // namespace pelvor
