// Shared by the cache reader, pixel loader and series loading tests: a
// temporary writable folder holding the series folders and the buffer folder,
// generated DICOM series, the reference decode of a file, a listener that
// keeps what the notification centre delivers, and a reader whose loader can
// be held at its first file.
#pragma once

#include "dcmLoadingThread.h"
#include "isBinReader.h"
#include "isDcmReader.h"
#include "isDcmScan.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "loadingRequest.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSThreadRequest.h"

#include "base/Ref.h"
#include "platform/FileUtils.h"

#include "NotificationRecorder.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loadertest {

constexpr int kWaitMs = 20000;

inline bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string python()
{
    return "/usr/bin/python3 ";
}

// The writable path of the process points into a fresh folder while this
// lives; series folders and the buffer folder both go there.
class WritableFolder
{
public:
    WritableFolder()
    {
        char pattern[] = "/tmp/glenarch-loader-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = std::string(made != nullptr ? made : "/tmp") + "/";
        cocos2d::FileUtils::getInstance()->setWritablePath(_path);
    }
    ~WritableFolder()
    {
        cocos2d::FileUtils::getInstance()->setWritablePath("");
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    WritableFolder(const WritableFolder&) = delete;
    WritableFolder& operator=(const WritableFolder&) = delete;

    // Ends with "/".
    const std::string& path() const { return _path; }
    std::string sub(const std::string& name) const { return _path + name; }

private:
    std::string _path;
};

inline bool makeLoaderCases(const std::string& dir)
{
    return run(python() + testing_support::sourceDir() + "/tests/imaging/data/make_loader_cases.py " + dir);
}

// A copy of the loader cases in dir: generated once for the program (the
// first call runs the script), so that each test has cases of its own to
// change without a Python run per test.
inline bool copyLoaderCases(const std::string& dir)
{
    static const testing_support::TempDir made;
    static const bool generated = !made.path().empty() && makeLoaderCases(made.path());
    if (!generated) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error) {
        std::filesystem::copy(made.path(), dir, std::filesystem::copy_options::recursive, error);
    }
    return !error;
}

inline bool makeCtSeries(const std::string& dir, int slices, int size)
{
    return run(python() + testing_support::sourceDir() + "/tools/make_ct_series.py " + dir + " " +
               std::to_string(slices) + " " + std::to_string(size));
}

inline bool makeMultiframe(const std::string& path, int frames, int size)
{
    return run(python() + testing_support::sourceDir() + "/tools/make_multiframe.py " + path + " " +
               std::to_string(frames) + " " + std::to_string(size));
}

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

inline size_t sliceBytes(const isImageSDK::isSliceInfo& slice)
{
    return size_t(slice.width) * size_t(slice.height) * size_t(slice.frameCount) *
           isImageSDK::bytesPerSample(slice.pixelType);
}

inline std::vector<unsigned char> slicePixels(const isImageSDK::isSliceInfo& slice)
{
    return std::vector<unsigned char>(slice.pixels, slice.pixels + sliceBytes(slice));
}

// Every slice's pixels in slice order: what the pixel file must hold.
inline std::vector<unsigned char> allPixels(isImageSDK::isImageData* data)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < data->peekSliceCount(); ++i) {
        const auto pixels = slicePixels(*data->peekSlice(int(i)));
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    }
    return bytes;
}

// The file as the single-file reader stores it: pixel type and bytes.
struct Reference
{
    int pixelType = -1;
    std::vector<unsigned char> bytes;
};

inline Reference referenceDecode(const std::string& path)
{
    Reference reference;
    isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
    reader->setFileName(path);
    reader->update();
    isImageSDK::isImageData* output = reader->getOutputData();
    if (output != nullptr && output->peekSliceCount() == 1) {
        reference.pixelType = output->peekSlice(0)->pixelType;
        reference.bytes = slicePixels(*output->peekSlice(0));
    }
    reader->release();
    return reference;
}

// The viewer's road to a header: an existing valid one, else a scan.
inline std::string findOrBuildCache(const std::string& folder)
{
    std::string header = isImageSDK::isDcmScan::getBufferPath(folder);
    if (header.empty() || !isImageSDK::isDcmScan::isValidBuffer(header)) {
        isImageSDK::isDcmScan scan;
        scan.createBuffer(folder);
        header = isImageSDK::isDcmScan::getBufferPath(folder);
        if (header.empty() || !isImageSDK::isDcmScan::isValidBuffer(header)) {
            return std::string();
        }
    }
    return header;
}

// Keeps what the centre delivers for the ids and scopes it listens to. Main
// loop only.
using Listener = testing_support::NotificationRecorder;
using Heard = testing_support::NotificationRecorder::Heard;

// A gate the loader's worker waits at before each file until it is opened;
// bounded, so that a broken test fails instead of hanging.
class Gate
{
public:
    void arrive()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        ++_arrived;
        _condition.notify_all();
        _condition.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this]() { return _open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _open = true;
        _condition.notify_all();
    }
    // Whether the worker has reached the gate that many times.
    bool waitForArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _condition.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                   [this, count]() { return _arrived >= count; });
    }

private:
    std::mutex _mutex; // guards _open and _arrived
    std::condition_variable _condition;
    bool _open = false;
    int _arrived = 0;
};

// Every worker waits at the gate before each file; one worker unless asked.
class GatedLoader : public isImageSDK::dcmLoadingThread
{
public:
    explicit GatedLoader(Gate* gate, int workers = 1) : isImageSDK::dcmLoadingThread(workers), _gate(gate) {}

protected:
    ~GatedLoader() override = default;
    void decode(isImageSDK::loadingRequest* request, dcmSDK::dcmReader& reader) override
    {
        _gate->arrive();
        isImageSDK::dcmLoadingThread::decode(request, reader);
    }

private:
    Gate* _gate; // not owned: the test's
};

// A reader whose loader waits at a gate, and whose pixel-file reads can come
// up short at one block.
class TestReader : public isImageSDK::isBinReader
{
public:
    // workers: the loader's; 0 is one behind a gate, else the loader's default.
    static TestReader* create(Gate* gate = nullptr, int workers = 0)
    {
        auto* reader = new TestReader();
        reader->_gate = gate;
        reader->_workers = workers;
        reader->init();
        return reader;
    }

    // Given to the loader when it is made: plain files read straight.
    bool readsStraight = true;
    std::atomic<int> shortReadAtBlock{-1};
    // When raised, the pixel-file writer waits at its first block until a
    // setFile asks it to stop (bounded), so a switch lands mid-write.
    std::atomic<bool> holdWriteUntilCancelled{false};
    std::atomic<int> blocksWritten{0};

protected:
    ~TestReader() override { cleanup(); }

    isImageSDK::dcmLoadingThread* makeLoader() override
    {
        isImageSDK::dcmLoadingThread* loader = _gate != nullptr
                                                    ? new GatedLoader(_gate, _workers > 0 ? _workers : 1)
                                                    : new isImageSDK::dcmLoadingThread(_workers);
        loader->setReadsStraightFromFiles(readsStraight);
        return loader;
    }
    size_t readRawBytes(std::FILE* file, unsigned char* out, size_t size) override
    {
        if (_blocksRead++ == shortReadAtBlock.load()) {
            return isImageSDK::isBinReader::readRawBytes(file, out, size / 2);
        }
        return isImageSDK::isBinReader::readRawBytes(file, out, size);
    }

    size_t writeRawBytes(std::FILE* file, const unsigned char* bytes, size_t size) override
    {
        if (blocksWritten.fetch_add(1) == 0 && holdWriteUntilCancelled.load()) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (!isRawWriteCancelled() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return isImageSDK::isBinReader::writeRawBytes(file, bytes, size);
    }

private:
    Gate* _gate = nullptr; // not owned
    int _workers = 0;
    int _blocksRead = 0;
};

} // namespace loadertest
