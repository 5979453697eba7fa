// dcmFileCheck: one linear pass over a file's tag stream before DCMTK parses
// it, refusing what is known to crash or exhaust the toolkit: sequences
// nested deeper than kMaxNesting (its parser recurses once per level), pixel
// fragments longer than what is left of the file (it allocates the declared
// length), encapsulated frames that are missing, empty or shorter than their
// codec's header (its RLE decoder dereferences null), a DICOMDIR record type
// longer than one CS value (its directory-record code throws), and deflated
// data that inflates past a bound (a few hundred bytes can stand for
// gigabytes). An
// image reader also refuses DICOMDIR objects, which it has no use for. The
// pass reads tag headers and skips values, stepping as DCMTK's parser steps
// (odd VRs, the byte order and VR kind it detects for an unknown syntax,
// where a delimiter ends an item, a sequence or the data set);
// what it cannot follow where DCMTK would read on is refused, and only a
// file that ends early is left to DCMTK (and dcmGuard).
// A reader's inspect() first turns away files whose first bytes are not
// DICOM, on the same opening of the file.
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>

namespace dcmSDK {

class dcmFileCheck
{
public:
    enum class Purpose : int
    {
        anyObject = 0, // the tag list, the import
        images = 1,    // the pixel reader: a DICOMDIR is refused
    };

    static constexpr int kMaxNesting = 64;
    // What one deflated file may inflate to: this many times its size, at
    // least kMinInflatedBytes, never more than the image data's per-buffer
    // limit (kMaxInflatedBytes).
    static constexpr uint64_t kInflateRatio = 64;
    static constexpr uint64_t kMinInflatedBytes = 64ull << 20;
    static constexpr uint64_t kMaxInflatedBytes = 607376096;
    static constexpr const char* kDirectoryStorage = "1.2.840.10008.1.3.10";

    enum class Verdict : int
    {
        notDicom = 0, // unreadable, or its first bytes are neither the "DICM" prefix nor a dataset's start
        refused = 1,  // a fault that must not reach DCMTK
        accepted = 2, // also a file that ends before its data does
    };

    // False with the reason when the file must not reach DCMTK; true also
    // for files that end before their data does.
    static bool check(const std::string& path, Purpose purpose, std::string& reason);
    // What a reader opening the file needs before DCMTK parses it: first
    // whether its first bytes look like DICOM, then check(), on one opening
    // of the file. The reason is set unless the file is accepted.
    static Verdict inspect(const std::string& path, Purpose purpose, std::string& reason);

private:
    static Verdict run(const std::string& path, Purpose purpose, bool testFirstBytes, std::string& reason);
};

} // namespace dcmSDK
