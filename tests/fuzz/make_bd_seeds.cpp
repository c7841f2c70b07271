// Writes seed files for the Blu-ray database fuzz targets with the system's own writers:
//   make_bd_seeds <index seed folder> <movie object seed folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"

namespace {

using namespace pelvor;

TIndexObject MovieObject(std::uint16_t id, std::uint8_t access = 0) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    object.MObjIDRef = id;
    object.AccessType = access;
    return object;
}

THdIndex BluRayIndex() {
    THdIndex index;
    index.blkIndexes.FirstPlayBackTitle = MovieObject(0);
    index.blkIndexes.TopMenuObject = MovieObject(1);
    for (std::uint16_t title = 2; title < 5; ++title)
        index.blkIndexes.MovieTitle.emplace_back().TitleObject = MovieObject(title, 1);
    TIndexObject bdj;
    bdj.ObjectType = TIndexObject::kBdjObject;
    bdj.BDJOFileName = "00001";
    index.blkIndexes.MovieTitle.emplace_back().TitleObject = bdj;
    return index;
}

THdIndex AvchdIndex() {
    THdIndex index = BluRayIndex();
    TblkIndexExtensionData& block = index.IndexExtensionData.AddBlock();
    block.blkUIAppInfoAVCHD.AVCHDName = "Holidays";
    block.blkUIAppInfoAVCHD.RFFU = "rffu";
    block.blkTableOfPlayLists.blkFirstPlayBackTitlePlayLists.PlayListsFileNames = {"00000"};
    block.blkTableOfPlayLists.blkMenuTitlePlayLists.PlayListsFileNames = {"00001", "00002"};
    block.blkTableOfPlayLists.AddInit("00003", 1, 1);
    block.blkIndexMakersPrivateData.Blob.addInit(7);
    return index;
}

TMovieObjectBDMV MovieObjects() {
    TMovieObjectBDMV file;
    THDNavigationCommandCollection& commands = file.MovieObjects.emplace_back().NavigationCommand;
    commands.AddCommandByCode(0x201, GPROperand(1), ImmediateOperand(7));
    commands.AddCommandByCode(0x211, std::make_unique<TOperandSetAudioPgStream>(1, 2, 1, 1, 3),
                              std::make_unique<TOperandSetAngleIgtStream>(1, 4, 1, 1));
    commands.AddCommandByCode(0x213, SetButtonOperand(1, 2), SetPageOperand(1, 0));
    commands.AddCommandByCode(0x105, GPROperand(2), ImmediateOperand(3));
    commands.AddCommandByCode(0x020, ImmediateOperand(0));
    file.MovieObjects.emplace_back().NavigationCommand.AddCommandByCode(0x011, ImmediateOperand(0));
    file.ExtensionBlob.addInit(1);
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bd_seeds <index folder> <movie object folder>\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::filesystem::create_directories(argv[2]);
    const std::string index = argv[1];
    const std::string mobj = argv[2];
    const bool written = BluRayIndex().Save(index + "/bluray-index.bdmv") == 0 &&
                         AvchdIndex().Save(index + "/avchd-INDEX.BDM") == 0 &&
                         MovieObjects().Save(mobj + "/MovieObject.bdmv") == 0;
    return written ? 0 : 1;
}
