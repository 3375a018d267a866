// Writing a packed table: the blob of concatenated streams and the C++ index that describes it.
//
// Outputs are rewritten only when their bytes change, so a rebuild with an unchanged web root
// recompiles and relinks nothing. The blob is streamed from the cache, never held in memory whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "compress.h"
#include "core/result.h"

namespace orr::asset_pack {

struct TableNames {
    std::string id; // C identifier of the table, used for the blob's symbols
    std::string symbol; // accessor function, optionally qualified ("ns::name")
};

// `files` sorted by key. Writes <out_dir>/<id>.bin and <out_dir>/<id>_index.cpp.
Result<void> write_table(const std::vector<PackedFile>& files, const TableNames&, const std::filesystem::path& out_dir);

// The index source for `files` placed one after another from offset 0.
std::string index_source(const std::vector<PackedFile>& files, const TableNames&);

} // namespace orr::asset_pack
