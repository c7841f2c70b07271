// A source DVD, a VIDEO_TS folder or an .iso image of a DVD-Video disc, read into one title
// per title program chain of its title sets. Nothing of the model is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/ifo/source_dvd_title.h"

namespace pelvor {

class IHdProgressSink;
class IVideoTsFolder;
class TIfo;
class TImageTree;

// A title set neither of whose information files could be read, and the sectors its title
// VOBs hold: its titles are lost, however long they were.
struct TLostTitleSet {
    int Number = 0;
    std::int64_t TitleVobSectors = 0;
    bool operator==(const TLostTitleSet&) const = default;
};

class TDvdVsController : public THDProjectPersistent {
public:
    // The error status a failed load leaves.
    static constexpr std::uint16_t kLoadFailed = 100;

    TDvdVsController();
    // Loads iSourcePath; ErrorStatus() tells whether any title set was read. The sink is
    // borrowed for the analyses; the model posts nothing.
    TDvdVsController(const std::string& iSourcePath, IHdProgressSink* iHandle);
    ~TDvdVsController() override;

    TVscDvdVtstsCollection Playlists{this};

    // Replaces the titles of an earlier load. The title sets read, or -1 for an image that
    // cannot be read or holds no VIDEO_TS.IFO. A path ending in ".iso" (any letter case) is an
    // image; anything else names a file of a VIDEO_TS folder (normally VIDEO_TS.IFO). An
    // information file that is not good is read from its backup (.BUP); without a good
    // VIDEO_TS.IFO or backup the folder is scanned for VTS_01 ... VTS_99.
    int LoadFromFile(const std::string& iSourcePath);
    // The loader both branches share: the titles of a VIDEO_TS folder. A title's
    // PhysicalSourcePath is the host path of the file its set was read from (the IFO, or the
    // backup standing for it) for a host folder, else that file's name.
    int LoadFromVideoTsFolder(const std::shared_ptr<const IVideoTsFolder>& Folder);

    std::uint16_t ErrorStatus() const { return FErrorStatus; }
    // The title sets of the last load that neither their IFO nor its backup gives (logged as
    // errors): those the disc names, or whose files the folder holds, in the order met.
    const std::vector<TLostTitleSet>& LostTitleSets() const { return FLostTitleSets; }
    IHdProgressSink* Handle() const { return FHandle; }
    TImageTree* ImageTree() const { return FImageTree.get(); }
    bool IsIso() const { return FIsIso; }
    void SetIsIso(bool value) { FIsIso = value; }
    const std::string& SourcePath() const { return FSourcePath; }
    void SetSourcePath(const std::string& value) { FSourcePath = value; }

    void AssignTo(THDProjectPersistent& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void AddTitlesOf(TIfo& TitleSet, const std::string& PhysicalPath);

    std::uint16_t FErrorStatus = 0;
    std::vector<TLostTitleSet> FLostTitleSets;
    IHdProgressSink* FHandle = nullptr;
    std::unique_ptr<TImageTree> FImageTree;
    bool FIsIso = false;
    std::string FSourcePath;
};

// A new tree holding the file systems of the image at Path; none when it cannot be read.
std::unique_ptr<TImageTree> ReadDvdImageTree(const std::string& Path);

} // namespace pelvor
