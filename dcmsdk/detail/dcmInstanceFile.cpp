#include "dcmInstanceFile.h"

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dcmSDK {

namespace {

// A dataset arrives in PDVs of up to the PDU size the association agreed
// (16 to 128 KB): collected here, a 512 x 512 slice costs two writes
// instead of one per PDV.
constexpr size_t bufferBytes = 256 * 1024;
// What avail() reports: a file takes any amount, so DCMTK never splits an
// element for want of room.
constexpr offile_off_t unbounded = offile_off_t(1) << 30;

} // namespace

// Writes to the descriptor through a buffer; after the first failure it
// keeps the errno and drops every byte it is given, reporting each as written.
class dcmInstanceFile::Consumer : public DcmConsumer
{
public:
    explicit Consumer(int fd) : _fd(fd) { _buffer.reserve(bufferBytes); }

    OFBool good() const override { return OFTrue; }
    OFCondition status() const override { return EC_Normal; }
    OFBool isFlushed() const override { return _buffer.empty(); }
    offile_off_t avail() const override { return unbounded; }

    offile_off_t write(const void* data, offile_off_t length) override
    {
        if (_errno == 0 && length > 0) {
            const char* bytes = static_cast<const char*>(data);
            if (_buffer.size() + size_t(length) > bufferBytes)
                flush();
            if (size_t(length) >= bufferBytes)
                writeOut(bytes, size_t(length));
            else
                _buffer.insert(_buffer.end(), bytes, bytes + length);
        }
        return length;
    }

    void flush() override
    {
        writeOut(_buffer.data(), _buffer.size());
        _buffer.clear();
    }

    int getErrno() const { return _errno; }
    void fail(int error)
    {
        if (_errno == 0)
            _errno = error;
    }

private:
    void writeOut(const char* bytes, size_t length)
    {
        while (_errno == 0 && length > 0) {
            const ssize_t written = ::write(_fd, bytes, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                fail(written < 0 ? errno : ENOSPC);
                return;
            }
            bytes += written;
            length -= size_t(written);
        }
    }

    int _fd;
    int _errno = 0;
    std::vector<char> _buffer;
};

class dcmInstanceFile::Stream : public DcmOutputStream
{
public:
    explicit Stream(Consumer* consumer) : DcmOutputStream(consumer) {}
};

dcmInstanceFile::dcmInstanceFile(const std::string& path)
    : _path(path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    _consumer = std::make_unique<Consumer>(fd);
    if (fd < 0)
        _consumer->fail(errno);
    _stream = std::make_unique<Stream>(_consumer.get());
    _fd = fd;
}

dcmInstanceFile::~dcmInstanceFile()
{
    if (_fd >= 0)
        ::close(_fd);
}

bool dcmInstanceFile::isOpen() const
{
    return _fd >= 0;
}

void dcmInstanceFile::remove()
{
    ::unlink(_path.c_str());
}

DcmOutputStream& dcmInstanceFile::getStream()
{
    return *_stream;
}

int dcmInstanceFile::getErrno() const
{
    return _consumer->getErrno();
}

void dcmInstanceFile::writeMetaHeader(const char* sopClassUid, const char* sopInstanceUid,
                                      const char* transferSyntaxUid, const char* sourceAeTitle)
{
    // The elements and order of DCMTK's own receive (DIMSE_createFilestream),
    // so that a stored file reads as it did.
    DcmMetaInfo meta;
    const Uint8 version[2] = {0, 1};
    OFCondition status = meta.putAndInsertUint32(DCM_FileMetaInformationGroupLength, 0);
    if (status.good())
        status = meta.putAndInsertUint8Array(DCM_FileMetaInformationVersion, version, 2);
    if (status.good())
        status = meta.putAndInsertString(DCM_MediaStorageSOPClassUID, sopClassUid);
    if (status.good())
        status = meta.putAndInsertString(DCM_MediaStorageSOPInstanceUID, sopInstanceUid);
    if (status.good())
        status = meta.putAndInsertString(DCM_TransferSyntaxUID, transferSyntaxUid);
    if (status.good())
        status = meta.putAndInsertString(DCM_ImplementationClassUID, OFFIS_IMPLEMENTATION_CLASS_UID);
    if (status.good())
        status = meta.putAndInsertString(DCM_ImplementationVersionName, OFFIS_DTK_IMPLEMENTATION_VERSION_NAME2);
    if (status.good() && sourceAeTitle != nullptr && *sourceAeTitle != '\0')
        status = meta.putAndInsertString(DCM_SourceApplicationEntityTitle, sourceAeTitle);
    if (status.good())
        status = meta.computeGroupLengthAndPadding(EGL_withGL, EPD_noChange, EXS_LittleEndianExplicit,
                                                   EET_UndefinedLength);
    if (status.good()) {
        meta.transferInit();
        status = meta.write(*_stream, EXS_LittleEndianExplicit, EET_ExplicitLength, nullptr);
        meta.transferEnd();
    }
    if (status.bad())
        _metaFailure = status.text();
}

bool dcmInstanceFile::finish(std::string& error)
{
    _consumer->flush();
    if (const int failure = _consumer->getErrno()) {
        error = "writing " + _path + ": " + std::strerror(failure);
        return false;
    }
    if (!_metaFailure.empty()) {
        error = "making the meta header of " + _path + ": " + _metaFailure;
        return false;
    }
    // The disk starts on this file now, while the next ones arrive, so that
    // the study database's sync before the rows finds little left to write.
    // Only a start: nothing waits here, and a file system that cannot start
    // it (or is short of memory for it) leaves the file to the sync; a disk
    // that fails or is full refuses the instance now.
    if (::sync_file_range(_fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && (errno == EIO || errno == ENOSPC)) {
        error = "writing " + _path + " to disk: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool dcmInstanceFile::moveInto(const std::string& root, const std::string& folder, const std::string& name,
                               std::string& error)
{
    const std::string target = root + folder + name;
    // The folders are made only when the move finds one missing (a new
    // series, or a delete took it while the server ran): making them for
    // every file cost three locked look-ups of folders that were there.
    int failure = placeAt(target);
    if (failure == ENOENT) {
        for (size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
            const std::string made = root + folder.substr(0, slash + 1);
            if (::mkdir(made.c_str(), 0755) != 0 && errno != EEXIST) {
                error = "making " + made + ": " + std::strerror(errno);
                return false;
            }
        }
        failure = placeAt(target);
    }
    if (failure != 0) {
        error = "moving " + _path + " to " + target + ": " + std::strerror(failure);
        return false;
    }
    _path = target;
    return true;
}

int dcmInstanceFile::placeAt(const std::string& target) const
{
    // A second name, then the temporary one removed, rather than a rename:
    // a rename between two folders holds the file system's one lock for
    // such renames, and associations moving their files out of the
    // temporary folder at once spent more of their time waiting for it
    // than on anything else. The new name shows the whole file either way;
    // a temporary name a crash leaves behind goes at the next start.
    if (::link(_path.c_str(), target.c_str()) == 0) {
        ::unlink(_path.c_str());
        return 0;
    }
    if (errno == ENOENT)
        return ENOENT;
    // The name is taken (an instance stored again replaces its file), or
    // the file system has no second names.
    return std::rename(_path.c_str(), target.c_str()) == 0 ? 0 : errno;
}

} // namespace dcmSDK
