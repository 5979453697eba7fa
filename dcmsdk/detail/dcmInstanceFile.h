// dcmInstanceFile: the file one received instance is written to, as DCMTK's
// bit-preserving receive writes it (a meta header made from the request and
// the presentation context, then the dataset as it arrives), through a
// stream that never fails towards DCMTK: the first failed write (a full
// disk, an I/O error) is kept with its errno and every later byte is
// dropped, so that the rest of the dataset is still read off the
// association and the peer can be answered.
// Owner: the receiving association's stack. Threads: the association's.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcostrma.h"

#include <memory>
#include <string>

namespace dcmSDK {

class dcmInstanceFile
{
public:
    // Creates path, which must not exist yet; isOpen tells whether it could.
    explicit dcmInstanceFile(const std::string& path);
    // Closes the file; the file itself stays where it is.
    ~dcmInstanceFile();
    dcmInstanceFile(const dcmInstanceFile&) = delete;
    dcmInstanceFile& operator=(const dcmInstanceFile&) = delete;

    bool isOpen() const;
    // Where the file is now: the path it was made at, or its place after moveInto.
    const std::string& getPath() const { return _path; }
    // Removes the file (a partial or refused one); nothing when it is gone.
    void remove();
    // The stream DCMTK writes the dataset to.
    DcmOutputStream& getStream();
    // The preamble and the meta header: the request's class and instance,
    // the transfer syntax and the calling AE title. Failures show in finish.
    void writeMetaHeader(const char* sopClassUid, const char* sopInstanceUid, const char* transferSyntaxUid,
                         const char* sourceAeTitle);
    // Writes what is buffered and starts the file's write to disk (without
    // waiting for it); false with the reason ("writing <path>: <errno
    // text>") when any write failed.
    bool finish(std::string& error);
    // The errno of the first failure, 0 while none.
    int getErrno() const;

    // Moves the finished file to root + folder + name, making the folders
    // below root that are missing; folder is relative to root and ends with
    // "/". Nothing is synced here: the study database syncs a batch's files
    // before it commits their rows. False with the reason when a step failed
    // (the file is then where it was).
    bool moveInto(const std::string& root, const std::string& folder, const std::string& name, std::string& error);

private:
    class Consumer;
    class Stream;

    // Puts the file at target, whose folder exists: 0, or the errno.
    int placeAt(const std::string& target) const;

    std::string _path;
    int _fd = -1;
    std::string _metaFailure;
    std::unique_ptr<Consumer> _consumer;
    std::unique_ptr<Stream> _stream;
};

} // namespace dcmSDK
