/*
 * Runs dvdunauthor on a disc and turns the XML it writes into a flat list of chains. The
 * first-play chain comes first, then the VMG's menus, then for each title set its menus and its
 * titles; the names of menus and titles are numbered by counters as the XML is walked. Elements
 * missing from the XML read as empty nodes, so they give empty text or no entries, not an error.
 */
#include "dvdunauthor_reading.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>

#include "tests/common/peer_tools.h"
#include "vm_command_text.h"

namespace pelvor::testing {

namespace {

// The text of an element, comments left out (a comment splits it into several parts).
std::string CompactText(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& part : element.children())
        if (part.type() == pugi::node_pcdata) text += part.value();
    return CompactCommandText(text);
}

// "H:MM:SS.mmm" in seconds; -1 when it is no such time.
double ClockSeconds(const char* text) {
    // All three numbers must be read: "0:01:02.5" gives 62.5, while a missing attribute reads as
    // an empty string and gives -1.
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    return std::sscanf(text, "%u:%u:%lf", &hours, &minutes, &seconds) == 3
               ? hours * 3600.0 + minutes * 60.0 + seconds
               : -1;
}

ReadChain ReadPgc(const pugi::xml_node& pgc, std::string where) {
    ReadChain chain{
        std::move(where), CompactText(pgc.child("pre")), CompactText(pgc.child("post")), {}, {}};
    // Only the first vob and its first buttons element are read here, while the cells below come
    // from every vob of the chain.
    for (const pugi::xml_node& button : pgc.child("vob").child("buttons").children("button"))
        chain.buttons.push_back(CompactText(button));
    for (const pugi::xml_node& vob : pgc.children("vob"))
        for (const pugi::xml_node& cell : vob.children("cell"))
            chain.cells.push_back({ClockSeconds(cell.attribute("start").value()),
                                   cell.attribute("chapter").as_bool()   ? 'C'
                                   : cell.attribute("program").as_bool() ? 'P'
                                                                         : '-'});
    return chain;
}

// Every chain of the menu units under `domain`, numbered as one list.
void ReadMenus(const pugi::xml_node& domain, const std::string& where,
               std::vector<ReadChain>& chains) {
    // The count runs on across the menus elements: two with 2 and 1 chains give menus 1, 2 and 3.
    int number = 0;
    for (const pugi::xml_node& menus : domain.children("menus"))
        for (const pugi::xml_node& pgc : menus.children("pgc"))
            chains.push_back(ReadPgc(pgc, where + " menu " + std::to_string(++number)));
}

} // namespace

std::vector<ReadChain> ReadWithDvdunauthor(const std::filesystem::path& disc,
                                           const std::filesystem::path& work) {
    // The folder must exist before the cd. A relative `disc` would be looked up from `work`, not
    // from the caller's folder.
    std::filesystem::create_directories(work);
    const test::Result run =
        test::RunPeer("cd " + test::Quote(work) + " && dvdunauthor " + test::Quote(disc));
    EXPECT_EQ(run.Status, 0) << run.Output;
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_file((work / "dvdauthor.xml").c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    // The expectations above record a failure but do not return.
    if (run.Status != 0 || !parsed) return {};

    std::vector<ReadChain> chains;
    const pugi::xml_node vmgm = xml.child("dvdauthor").child("vmgm");
    chains.push_back({"first play", CompactText(vmgm.child("fpc")), "", {}, {}});
    ReadMenus(vmgm, "vmgm", chains);
    int titleSet = 0;
    for (const pugi::xml_node& set : xml.child("dvdauthor").children("titleset")) {
        const std::string where = "titleset " + std::to_string(++titleSet);
        ReadMenus(set, where, chains);
        int title = 0;
        for (const pugi::xml_node& pgc : set.child("titles").children("pgc"))
            chains.push_back(ReadPgc(pgc, where + " title " + std::to_string(++title)));
    }
    return chains;
}

} // namespace pelvor::testing
