// Zip archives: packing a study to share it, unpacking an archive the user
// imports. Both run on the caller's thread (callers use a one-off worker) and
// are stateless apart from the process-wide cancel flag.
//
// Paths are UTF-8 and may be any length. Archives use minizip's 64-bit forms:
// a member of 4 GiB or more gets zip64 records, smaller archives keep the
// 32-bit layout. Member names that are not ASCII carry the UTF-8 flag.
//
// Passwords are refused: the installed minizip writes traditionally encrypted
// members no other tool can open and reads none, so a non-empty password
// fails before anything is written.
//
// Notification ids written by number above and below: 1001 `NOTIFY_ACTIVITY_PROGRESS`.
#pragma once

#include <functional>
#include <string>

namespace NSUI {

// Packs source (a folder, listed recursively, or one file) into zipPath,
// overwriting it, at level 9; each member as large as it was when opened, and
// never the archive itself. Member names are relative to the folder part of
// source, so a shared folder keeps its own name at the top of the archive.
// ".zip" is appended when the archive's file name has no ".". Posts 1001 with
// the progress before each member (batch queue). Files of a folder for which
// leaveOut answers true (given the file's path) are not members. True only
// when every member was written and the archive closed.
bool zipFiles(std::string zipPath, std::string source, std::string password,
              const std::function<bool(const std::string& path)>& leaveOut = nullptr);

// Unpacks every file of zipPath below destination, overwriting, each with the
// entry's time as modification time. zipPath must hold "/" or "\". The whole
// archive is refused, with nothing created, when any entry name is absolute,
// starts with a drive letter or has a ".." component ("\" counts as a
// separator), when entries share their data, when it holds more entries than
// ZipExtraction allows or declares more bytes than the destination has free.
// Nothing is written through a link inside the destination. A member is
// stopped at its declared size; a damaged member fails the call, and a failed
// call removes every file and folder it created.
bool unzipFile(std::string zipPath, std::string destination, std::string password);

// The share screen sets it above 0 to stop the archive being built before its
// next member; zipFiles clears it when it starts. Any thread.
void setZipCancelFlag(int value);
int getZipCancelFlag();

// Tests: called on the writer's thread after each member is written, with its
// index, so a cancel can land at an exact place. Empty to remove.
void setZipMemberWrittenHook(std::function<void(int index)> hook);

} // namespace NSUI
