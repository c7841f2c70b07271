/*
 * Picks the writers for one image by testing each row of a table against the tree and making a
 * writer for each row that passes, so table order becomes image order.
 */
#include "storage/file_system_writer.h"

#include "storage/image_layout.h"

namespace pelvor {
namespace {

struct WriterRow {
    bool (*Wanted)(const TImageTree& Tree);
    std::unique_ptr<FileSystemWriter> (*Make)(ImageLayout& Layout);
};

bool Bridge(const TImageTree& tree) {
    return !UsesUdf250Layout(tree);
}

// The terminator row asks only for the bridge layout: a bridge tree with IncludeIso and IncludeUdf
// but no IncludeJoliet gets three writers, a UDF 2.50 tree just one.
const WriterRow kWriterRows[] = {
    {[](const TImageTree& t) { return Bridge(t) && t.IncludeIso; },
     [](ImageLayout& l) { return MakeIso9660Writer(l, false); }},
    {[](const TImageTree& t) { return Bridge(t) && t.IncludeJoliet; },
     [](ImageLayout& l) { return MakeIso9660Writer(l, true); }},
    {Bridge, MakeDescriptorSetTerminatorWriter},
    {[](const TImageTree& t) { return Bridge(t) && t.IncludeUdf; }, MakeUdfBridgeWriter},
    {UsesUdf250Layout, MakeUdf250Writer},
};

} // namespace

FileSystemWriterList MakeFileSystemWriters(ImageLayout& layout, const TImageTree& tree) {
    FileSystemWriterList writers;
    for (const WriterRow& row : kWriterRows)
        if (row.Wanted(tree)) writers.push_back(row.Make(layout));
    return writers;
}

} // namespace pelvor
