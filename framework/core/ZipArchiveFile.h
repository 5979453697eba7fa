// The archive plumbing the zip writer and the extractor share: minizip's file
// functions over plain stdio with 64-bit offsets (a write error that shows
// only at close still fails the archive), and the reading of an entry's name
// and true sizes.
//
// Stateless; any thread, one archive handle per thread.
#pragma once
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <string>

namespace NSUI {
namespace zipfile {

// minizip refuses a member this large unless zip64 is asked for up front,
// and writes this value where a zip64 field holds the true size.
constexpr uint64_t kZip64MemberBytes = 0xffffffffULL;

zlib_filefunc64_def archiveFileFunctions();

// The current entry's name, whatever its length, and its true sizes; false
// when minizip cannot read the entry's header.
bool currentEntry(unzFile archive, unz_file_info64& info, std::string& name);

} // namespace zipfile
} // namespace NSUI
