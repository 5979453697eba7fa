// Whole-file reading and writing, copying, directory listings, path parents
// and file times. Free functions without shared state: any thread may call them.
#pragma once

#include <string>
#include <vector>

namespace NSUI {

// The bytes of the file in a new[] buffer 10 bytes longer than the content,
// the spare bytes zero (so text is zero-terminated); *size gets the content
// length. A missing, unreadable or empty file, or one larger than an int can
// report, gives null and size 0. The caller frees the buffer with delete[].
// Text and binary reads give the same bytes here (no line-end translation).
unsigned char* readFileToBuffer(const char* path, int* size, bool binary);

// Creates the folder part of the path (up to the last "/"), then writes the
// bytes over any existing file. True when every byte was written; otherwise
// the engine's log gets "writeBufferToFile: faild, size=<size>,writeSize=<written>".
bool writeBufferToFile(const char* path, const void* data, int size);
bool writeStringToFile(const char* path, const std::string& text);

// Copies src to dst, creating dst's folder; true at once when both are the
// same text. A failed write logs "copy file: faild" through the engine's log.
bool copyFile(const std::string& src, const std::string& dst);

// Copies every file below src to the same relative path below dst. True when
// every file was copied (and at once when both are the same text); an empty
// src or dst is refused (false), as it would name the root.
bool copyDirectory(const std::string& src, const std::string& dst);

// An entry a listing left out, by full path, and why: a FIFO, a device or a
// socket; an entry whose stat failed (a link loop, a dangling link); a folder
// that could not be opened. The reason is "a FIFO", "not a regular file",
// strerror's text, or "cannot list the folder: " and strerror's text.
struct SkippedEntry
{
    std::string path;
    std::string reason;
};

// Appends the regular files (not folders) of dir, sorted by name, as names
// or, with fullPath, as dir + "/" + name. With recursive, every sub-folder
// whose name does not begin with "." is listed the same way where it is met
// in the sorted order (depth first). Links to folders are not followed. Each
// entry left out is logged with its reason and, when skipped is given,
// appended there.
void getFilesInDirectory(const std::string& dir, std::vector<std::string>& out, bool recursive, bool fullPath,
                         std::vector<SkippedEntry>* skipped = nullptr);

// Appends the full paths (dir + "/" + name) of the sub-folders of dir whose
// names do not begin with ".", sorted by name.
void getSubDirectories(const std::string& dir, std::vector<std::string>& out);

// The path without trailing "/" characters, cut before its last "/" or "\":
// "a/b/c/" -> "a/b"; a path without a separator is returned trimmed.
std::string getParentPath(const std::string& path);

// The creation time of the file in UTC as "%i.%i.%i %i:%i:%i" (year, month,
// day, hour, minute, second; no leading zeros). Where the file system keeps
// no birth time, the modification time. "" for an empty path; the current
// local time text (getCurrentTimeString) when the file is missing.
std::string getFileCreationTime(const std::string& path);

} // namespace NSUI
