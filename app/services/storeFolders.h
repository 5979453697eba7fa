// storeFolders: the folders of the DICOM store as the study database removes
// them. A series path is "<patient>/<study>/<series>" below the store root,
// as the library names it; only paths of that shape are ever removed, so a
// damaged or foreign row can never take the root, the database or anything
// above it. Free functions without state: any thread.
#pragma once

#include <string>
#include <vector>

namespace storeFolders {

// Three plain components, optionally with a trailing "/": no empty, "." or
// ".." component, no "\", not absolute.
bool isStoreSeriesPath(const std::string& path);

// Removes each series folder of paths below root with its series cache,
// then each study folder, and after it each patient folder, that is empty
// by then: files that another import has just put there stay.
void removeSeriesFolders(const std::string& root, const std::vector<std::string>& paths);

// Whether path is a regular file, checked without blocking: a FIFO, a
// device or a socket is never opened for reading (which could wait for ever).
// why names what it is otherwise.
bool isRegularFile(const std::string& path, std::string& why);

// The temporary files the receiving server (".incoming/") and the import
// (".import/") leave when their process dies: "<pid>-<n>.part", removed when
// no process of that pid runs. Returns how many went.
int removeLeftoverTemporaries(const std::string& root);

} // namespace storeFolders
