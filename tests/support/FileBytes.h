// Reading back what the code under test wrote to disk, and laying out the
// files it is to find.
//
// Any thread.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The whole file, byte for byte; empty when it cannot be opened.
std::string readFile(const std::string& path);

// Writes the bytes over the file, creating its folders first; false when it
// cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);

// The regular files below root, as paths relative to it, sorted; empty when
// root does not exist.
std::vector<std::string> filesBelow(const std::string& root);

// Makes folder (its parents as needed) and a chain of levels folders named
// "d" inside it, walking by descriptor since the chain's paths outgrow
// PATH_MAX; a file "f" lies at the bottom. False when a level cannot be made.
bool makeDeepTree(const std::string& folder, int levels);

} // namespace testing_support
