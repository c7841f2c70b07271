// Generation of a disc structure from the HD project: clip information, playlists, and the
// index and movie objects with the fixed navigation program below.
#include <algorithm>
#include <filesystem>

#include "bluray/project/hd_project_controller.h"
#include "bluray/project/hd_project_to_playlist.h"
#include "bluray/structure/hd_structure.h"
#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

// Navigation command codes (group x 256 + sub-group x 16 + option).
constexpr std::uint16_t kNop = 0x000;
constexpr std::uint16_t kGoto = 0x001;
constexpr std::uint16_t kBreak = 0x002;
constexpr std::uint16_t kJumpTitle = 0x011;
constexpr std::uint16_t kPlayPlaylist = 0x020;
constexpr std::uint16_t kPlayPlaylistMark = 0x022;
constexpr std::uint16_t kEqual = 0x102;
constexpr std::uint16_t kNotEqual = 0x103;
constexpr std::uint16_t kGreaterOrEqual = 0x104;
constexpr std::uint16_t kMove = 0x201;

constexpr std::uint32_t kNoPlaylist = 0xFFFF;
constexpr std::uint32_t kMenuShown = 0xFFFE;

// Clip information results that still give a usable clip: a Blu-ray index, a foreign
// extension kept whole.
bool ClipUsable(std::uint16_t code) {
    return code == 0 || code == 31 || code == 51 || code == kClipInfForeignExtension;
}

std::string FiveDigits(std::size_t value) {
    return SafeFormat("%.5d", static_cast<int>(value));
}

TIndexObject MovieObjectRef(std::uint8_t playbackType, std::uint16_t id) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    object.PlaybackType = playbackType;
    object.MObjIDRef = id;
    return object;
}

// A movie object with its terminal info; the commands are added to the result.
THDNavigationCommandCollection& AddMovieObject(TMovieObjectBDMV& file, std::uint8_t resume,
                                               std::uint8_t menuCallMask) {
    TMovieObject& object = file.MovieObjects.emplace_back();
    object.TerminalInfo.ResumeIntentionFlag = resume;
    object.TerminalInfo.MenuCallMask = menuCallMask;
    object.TerminalInfo.TitleSearchMask = 0;
    return object.NavigationCommand;
}

void Move(THDNavigationCommandCollection& commands, std::uint16_t gpr, std::uint32_t value) {
    commands.AddCommandByCode(kMove, GPROperand(gpr), ImmediateOperand(value));
}
void MoveRegister(THDNavigationCommandCollection& commands, std::uint16_t gpr, std::uint16_t from) {
    commands.AddCommandByCode(kMove, GPROperand(gpr), GPROperand(from));
}

// At most 255 characters, never a character cut in two.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    const std::u16string wide = Utf8ToUtf16(text);
    return wide.size() <= count ? text : Utf16ToUtf8(wide.substr(0, count));
}

} // namespace

std::string HdIntroClipInfPath() {
    return (platform::ExecutableFolder() / "Data" / "BDMV" / "CLIPINF" / "99997.CPI").string();
}

void THdVsController::AssignTo(THdStructure& Dest) {
    GenerateStructure(Dest);
}

std::uint16_t THdVsController::AddIntroPlaylist() {
    const std::string path = HdIntroClipInfPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kHdProjectIntroMissing;
    TVscHdPlaylist& intro = AddIntroLikePlaylist("Intro");
    intro.Hidden = true;
    AddPlayItem(static_cast<std::size_t>(intro.Index()), 0, path, 0, 0, 5, 0, 0);
    AssignIntro(intro.GUID());
    return 0;
}

// The clip names follow this order: clips of one source stay together.
void THdVsController::OrderClipFilesBySource() {
    std::vector<const TVscClipFile*> order;
    for (std::size_t i = 0; i < ClipFilesCollection.Count(); ++i)
        order.push_back(&ClipFilesCollection.Items(i));
    std::stable_sort(order.begin(), order.end(), [](const TVscClipFile* a, const TVscClipFile* b) {
        return a->OriginalStructurePath < b->OriginalStructurePath;
    });
    for (std::size_t target = 0; target < order.size(); ++target)
        ClipFilesCollection.Move(
            static_cast<std::size_t>(ClipFilesCollection.IndexOf(order[target])), target);
}

std::uint16_t THdVsController::LoadClipInformation(THdStructure& Dest) const {
    if (ClipFilesCollection.Empty()) return 0;
    Dest.BuildImageTree(ClipFilesCollection.Items(0).OriginalStructurePath);
    for (std::size_t i = 0; i < ClipFilesCollection.Count(); ++i) {
        const TVscClipFile& clip = ClipFilesCollection.Items(i);
        if (clip.sourceType != EMovieType::m2tsClipInf) continue;
        if (clip.OriginalStructurePath != Dest.src)
            if (const std::uint16_t code = Dest.BuildImageTree(clip.OriginalStructurePath))
                return code;
        PostProgress(FHandle, "Check source file exists", 0, 0, 0, 0);
        // Each clip file gets a clip information of its own, even when two of them share a
        // name in one source: a skipped load would leave the name of the next clip on the
        // previous one.
        std::vector<std::string> loaded;
        const TFileEntry* entry = nullptr;
        const std::size_t before = Dest.ClipInf.Count();
        const std::uint16_t code =
            Dest.LoadCheckClipInf(loaded, FileNameNoExt(clip.SourceLocationPath), false, entry);
        if (!ClipUsable(code)) return code;
        if (Dest.ClipInf.Count() == before) return kHdClipFilesMissing;
        THdClipInformationFile& information = Dest.ClipInf.Last();
        information.ClipInfFileName = clip.FileName();
        information.OriginalStructurePath = clip.OriginalStructurePath;
        information.SetFileSize(clip.FileSize);
    }
    return 0;
}

std::uint16_t THdVsController::GenerateStructure(THdStructure& Dest) {
    PostProgress(FHandle, "Start of project generation", 0, 0, 0, 0);
    Dest.HdInfo = THDBdmTCollection();
    FHdInfo->AssignTo(Dest.HdInfo);
    Dest.FErrorStatus = kHdProjectGenerating;
    Dest.Dst = OutputPath;
    if (IsAddIntro && !FIntro->isValid())
        if (const std::uint16_t code = AddIntroPlaylist()) return Dest.FErrorStatus = code;
    OrderClipFilesBySource();
    // The streams are copied from the sources' trees when the structure is saved.
    Dest.IsFreeImageTreeOnLoadEnd = false;
    if (const std::uint16_t code = LoadClipInformation(Dest)) return Dest.FErrorStatus = code;
    Dest.OutExtSize = OutputType;
    PostProgress(FHandle, "Start of playlist generation", 0, 0, 0, 0);
    AssignPlaylistsToStructure(*FPlaylists, Dest.PlayLists);
    PostProgress(FHandle, "End of playlist generation", 0, 0, 0, 0);
    PostProgress(FHandle, "Start of Root files", 0, 0, 0, 0);
    GenerateRootFiles(Dest);
    PostProgress(FHandle, "End of Root files", 0, 0, 0, 0);
    return Dest.FErrorStatus = 0;
}

void THdVsController::GenerateRootFiles(THdStructure& Dest) const {
    const std::size_t n = FPlaylists->Count();
    const bool topMenu = FTopMenu->isValid();
    const bool intro = FIntro->isValid();
    const std::uint32_t topMenuIndex = topMenu ? FTopMenu->GotoItem()->Index() : 0;
    const std::uint32_t introIndex = intro ? FIntro->GotoItem()->Index() : kNoPlaylist;

    THdIndex& index = Dest.IndexBDMV;
    index = THdIndex();
    index.TypeIndicator = "INDX";
    index.TypeIndicator2 = "0100";
    TMovieObjectBDMV& movies = Dest.MovieObject;
    movies = TMovieObjectBDMV();
    movies.TypeIndicator = "MOBJ";
    movies.TypeIndicator2 = "0100";
    index.blkAppInfoBDMV.ContentProviderUserData.fromString(ContentProviderUserData);

    // First play: the intro when there is one, then the top menu.
    index.blkIndexes.FirstPlayBackTitle = MovieObjectRef(1, 0);
    THDNavigationCommandCollection& first = AddMovieObject(movies, 1, 0);
    Move(first, 13, introIndex);
    first.AddCommandByCode(kNotEqual, GPROperand(13), ImmediateOperand(kNoPlaylist));
    first.AddCommandByCode(kPlayPlaylist, GPROperand(13));
    first.AddCommandByCode(kNop);
    if (topMenu) {
        Move(first, 0, 0);
        Move(first, 2, 1);
        Move(first, 3, kNoPlaylist);
        Move(first, 1, topMenuIndex);
    } else {
        Move(first, 0, 4);
        Move(first, 3, 0);
    }
    first.AddCommandByCode(kJumpTitle, ImmediateOperand(0));

    // One title per playlist; back to the top menu when it ends.
    for (std::size_t i = 0; i < n; ++i) {
        const auto playlist = static_cast<std::uint32_t>(i);
        THDNavigationCommandCollection& title = AddMovieObject(movies, 0, 0);
        if (topMenu) {
            MoveRegister(title, 10, 0);
            Move(title, 0, 0);
            title.AddCommandByCode(kPlayPlaylistMark, ImmediateOperand(playlist), GPROperand(10));
        } else {
            Move(title, 3, 1);
            if (FPlaylists->Items(i).Enabled() != EHDCheckState::hdcsNo)
                title.AddCommandByCode(kPlayPlaylist, ImmediateOperand(playlist));
            Move(title, 3, 0);
        }
        title.AddCommandByCode(kJumpTitle, ImmediateOperand(0));
        TMovieTitle& entry = index.blkIndexes.MovieTitle.emplace_back();
        entry.MovieTitleMObjIDRef = static_cast<std::uint16_t>(i + 1);
        entry.TitleObject = MovieObjectRef(0, static_cast<std::uint16_t>(i + 1));
        entry.TitleObject.AccessType = 0;
    }

    // The top menu: its playlist, or the actions of the playlist menu played in turn.
    index.blkIndexes.TopMenuObject = MovieObjectRef(1, static_cast<std::uint16_t>(n + 1));
    THDNavigationCommandCollection& menu = AddMovieObject(movies, 1, 1);
    if (topMenu) {
        MoveRegister(menu, 10, 3);
        Move(menu, 3, kNoPlaylist);
        menu.AddCommandByCode(kNotEqual, GPROperand(10), ImmediateOperand(kNoPlaylist));
        menu.AddCommandByCode(kPlayPlaylist, GPROperand(10));
        MoveRegister(menu, 10, 4);
        Move(menu, 4, 0);
        menu.AddCommandByCode(kNotEqual, GPROperand(10), ImmediateOperand(0));
        menu.AddCommandByCode(kJumpTitle, GPROperand(10));
        menu.AddCommandByCode(kNotEqual, GPROperand(2), ImmediateOperand(kMenuShown));
        menu.AddCommandByCode(kSetButtonPageCode, SetButtonOperand(1, 2), SetPageOperand(0, 0));
        Move(menu, 2, kMenuShown);
        menu.AddCommandByCode(kPlayPlaylist, GPROperand(1));
        menu.AddCommandByCode(kGoto, ImmediateOperand(0));
    } else {
        menu.AddCommandByCode(kEqual, GPROperand(3), ImmediateOperand(1));
        Move(menu, 0, 4);
        // GPR0 is below the first action while the first play has not reached its moves (a
        // menu call during the intro): a jump there would loop for ever, so the actions
        // start from the first.
        menu.AddCommandByCode(kGreaterOrEqual, GPROperand(0), ImmediateOperand(4));
        menu.AddCommandByCode(kGoto, GPROperand(0));
        std::uint32_t k = 0;
        if (FMenus->Count() > 1) {
            const TVscHdActionCollection& actions = FMenus->Items(1).Actions;
            for (std::size_t a = 0; a < actions.Count(); ++a) {
                // An action left without a target has no title to jump to.
                const THDProjectCollectionItem* target = actions.Items(a).GotoItem();
                if (!target) continue;
                Move(menu, 0, 3 * k + 7);
                Move(menu, 2, static_cast<std::uint32_t>(target->Index()) + 1);
                menu.AddCommandByCode(kJumpTitle, GPROperand(2));
                ++k;
            }
        }
        menu.AddCommandByCode(kBreak);
    }

    // The AVCHD extension: the disc's name and settings and its table of playlists.
    TblkIndexExtensionData& block = index.IndexExtensionData.AddBlock();
    block.ExtTypeIndicator = "IDEX";
    TblkUIAppInfoAVCHD& info = block.blkUIAppInfoAVCHD;
    info.MakerID = MakerID;
    info.MakerModelCode = MakerModelCode;
    info.MakerPrivateArea.fromString(MakerPrivateArea);
    info.AVCHDWriteProtectFlag = AVCHDWriteProtectFlag;
    info.RefToMenuThumbnailIndex = RefToMenuThumbnailIndex;
    info.TimeZone = TimeZone;
    info.RecordTimeAndDate.fromDate(RecordTimeAndDate);
    info.AVCHDCharacterSet = AVCHDCharacterSet;
    info.AVCHDName = FirstCharacters(AVCHDName, TblkUIAppInfoAVCHD::kNameBytes);
    TblkTableOfPlayLists& table = block.blkTableOfPlayLists;
    if (intro)
        table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames.push_back(FiveDigits(introIndex));
    else if (topMenu)
        table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames.push_back(FiveDigits(topMenuIndex));
    if (topMenu) table.blkMenuTitlePlayLists.PlayListsFileNames.push_back(FiveDigits(topMenuIndex));
    for (std::size_t i = 0; i < n; ++i)
        table.AddInit(FiveDigits(i), 1, static_cast<std::uint16_t>(i));
}

} // namespace pelvor
