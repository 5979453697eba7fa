// The cache reader: header files into slice records or a volume, the checks
// that keep a bad header from being trusted, and the pixel file's fast path
// and its failures.
#include "BinReaderFixture.h"


// Compares each slice of the output with the record it was written from, field by field. The two
// records differ in size, frame count and patient sex, so a reader that repeated the first record
// for both slices would fail here.
TEST_F(isBinReaderTest, SeriesHeaderBecomesOneRecordPerFileWithItsFields)
{
    const std::vector<isDcmFileInfo> records = {makeRecord(0, "a/IMG1"), makeRecord(1, "b/IMG2.dcm")};
    ASSERT_TRUE(writeSeries(header, records));
    isBinReader* reader = open(folder.substr(0, folder.size() - 1), header); // without its "/"

    EXPECT_TRUE(reader->isValid());
    EXPECT_FALSE(reader->isVolumeCache());
    // The reader puts the missing slash back. That matters twice: file paths are joined as folder
    // plus relative path, and the folder's key is computed from the same string, so both would
    // change without the slash.
    EXPECT_EQ(reader->getFolder(), folder);
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 2u);
    EXPECT_FALSE(data->isVolume());
    // The key is study ID, series number and folder key, joined with commas. The folder key is
    // taken from the path with its slash, although the reader was opened without one.
    EXPECT_EQ(data->getDataKey(), "7,11," + std::to_string(isDcmScan::getFolderKey(folder)));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const isDcmFileInfo& r = records[size_t(i)];
        const isSliceInfo* s = data->peekSlice(i);
        EXPECT_EQ(s->width, r.columns);
        EXPECT_EQ(s->height, r.rows);
        EXPECT_EQ(s->frameCount, r.frameCount);
        EXPECT_FLOAT_EQ(s->spacingX, r.spacingX);
        EXPECT_FLOAT_EQ(s->spacingY, r.spacingY);
        EXPECT_EQ(s->pixelType, r.pixelType);
        EXPECT_EQ(s->patientPosture, r.patientPosture);
        EXPECT_EQ(s->patientDirection, r.patientDirection);
        for (int k = 0; k < 16; ++k) {
            EXPECT_FLOAT_EQ(s->sliceToWorld.m[k], r.sliceToWorld.m[k]) << "matrix element " << k;
        }
        EXPECT_EQ(s->modality, r.modality);
        EXPECT_EQ(s->reserved, r.reserved);
        EXPECT_FLOAT_EQ(s->windowWidth, r.windowWidth);
        EXPECT_FLOAT_EQ(s->windowCenter, r.windowCenter);
        EXPECT_FLOAT_EQ(s->rescaleSlope, r.rescaleSlope);
        EXPECT_FLOAT_EQ(s->rescaleIntercept, r.rescaleIntercept);
        EXPECT_EQ(s->greyCode, r.greyCode);
        EXPECT_EQ(s->patientSex, i == 0 ? 2 : 1);
        EXPECT_FLOAT_EQ(s->patientWeight, r.patientWeight);
        EXPECT_FLOAT_EQ(s->patientSize, r.patientSize);
        EXPECT_EQ(s->patientName, r.patientName);
        EXPECT_FLOAT_EQ(s->decayFactor, r.decayFactor);
        EXPECT_EQ(s->decayCorrection, r.decayCorrection);
        EXPECT_FLOAT_EQ(s->totalDose, r.totalDose);
        EXPECT_EQ(s->petUnits, r.petUnits);
        EXPECT_FLOAT_EQ(s->suvScaleFactor, r.suvScaleFactor);
        // The slice's acquisition and injection times come from the record's petAcquisition and
        // petInjection, which carry other names in the two structures.
        EXPECT_EQ(s->acquisitionTime.second, r.petAcquisition.second);
        EXPECT_EQ(s->acquisitionTime.year, 2023);
        EXPECT_EQ(s->injectionTime.hour, 5);
        EXPECT_EQ(s->injectionTime.second, r.petInjection.second);
        EXPECT_TRUE(s->hasPetTiming);
        EXPECT_FLOAT_EQ(s->halfLife, r.halfLife);
        EXPECT_EQ(s->scanOptions, r.scanOptions);
        EXPECT_EQ(s->triggerValue, r.triggerValue);
        EXPECT_EQ(s->filePath, folder + r.relativePath);
        // After a header alone, the slices are described and their pixel memory exists, zeroed,
        // but neither the slice's own flag nor the reader's count it as loaded.
        EXPECT_FALSE(s->pixelsLoaded);
        EXPECT_FALSE(reader->isSliceLoaded(i));
        const auto pixels = slicePixels(*s);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size())) << "pixels not zeroed";
    }
    // No DICOM files: nothing can arrive.
    EXPECT_FALSE(reader->isLoadingComplete());
}

// A volume header gives one volume whose slices share most values but keep some per frame. Slope,
// intercept, grey code and half life differ from slice to slice and must come from the right
// record.
TEST_F(isBinReaderTest, VolumeHeaderBecomesOneVolumeWithEachFramesOwnFields)
{
    const auto records = volumeRecords(3);
    ASSERT_TRUE(writeVolume(header, records, 2.5f));
    isBinReader* reader = open(folder, header);

    EXPECT_TRUE(reader->isVolumeCache());
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 3u);
    EXPECT_TRUE(data->isVolume());
    float spacing[3];
    data->getSpacing(spacing);
    // The spacing handed to writeVolume comes back as the third component, the distance between
    // slices.
    EXPECT_FLOAT_EQ(spacing[2], 2.5f);
    EXPECT_EQ(data->getPixelType(), isImageSDK::IS_PIXEL_INT16);
    EXPECT_EQ(data->getDataKey(), "7,11," + std::to_string(isDcmScan::getFolderKey(folder)));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("slice " + std::to_string(i));
        const isSliceInfo* s = data->peekSlice(i);
        // Slopes run 1, 2, 3 and intercepts -1024, -1023, -1022 over the three slices, so a value
        // taken from a neighbouring frame is caught.
        EXPECT_FLOAT_EQ(s->rescaleSlope, 1.0f + float(i));
        EXPECT_FLOAT_EQ(s->rescaleIntercept, -1024.0f + float(i));
        EXPECT_EQ(s->greyCode, i % 2);
        EXPECT_FLOAT_EQ(s->halfLife, 100.0f + float(i));
        EXPECT_FLOAT_EQ(s->windowWidth, 400.0f);
        EXPECT_EQ(s->reserved, 77);
        EXPECT_EQ(s->modality, isImageSDK::IS_MODALITY_PT);
        EXPECT_EQ(s->patientSex, 2);
        EXPECT_EQ(s->patientName, "Doe^Jane");
        EXPECT_EQ(s->filePath, folder + "sub/V" + std::to_string(i) + ".dcm");
        EXPECT_FALSE(s->pixelsLoaded);
        // Each slice one spacing further along the first slice's normal.
        const cocos2d::Vec3 first = data->peekSlice(0)->getPosition();
        const cocos2d::Vec3 normal = data->peekSlice(0)->getNormal();
        // With a spacing of 2.5, slice 2 is expected 2 * 2.5 = 5 units from slice 0 along its
        // normal.
        const cocos2d::Vec3 expected = first + normal * (2.5f * float(i));
        EXPECT_NEAR(s->getPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR(s->getPosition().z, expected.z, 1e-3f);
    }
}

// setFile reports whether a header file could be opened, while isValid reports whether its content
// is a cache header. The steps go from no path, to no file, to a file of another kind, to a good
// header given twice.
TEST_F(isBinReaderTest, SetFileAnswersForMissingForeignAndRepeatedHeaders)
{
    isBinReader* reader = isBinReader::create();
    readers.push_back(reader);
    EXPECT_FALSE(reader->setFile(folder, "")) << "an empty header path is no header";
    EXPECT_FALSE(reader->setFile(folder, header)) << "the header file does not exist";
    EXPECT_FALSE(reader->isValid());

    // 200 bytes of one letter: long enough to read a header from, but without the magic.
    std::vector<unsigned char> foreign(200, 'x');
    writeBytes(header, foreign);
    isBinReader* other = isBinReader::create();
    readers.push_back(other);
    EXPECT_TRUE(other->setFile(folder, header)) << "a foreign header opens";
    EXPECT_FALSE(other->isValid()) << "but is not valid";
    // Updating a reader with an invalid header must be harmless: the output stays without slices
    // and the file stays on disk.
    other->update();
    EXPECT_EQ(other->getOutputData()->peekSliceCount(), 0u);
    EXPECT_TRUE(exists(header)) << "a header without the magic is not ours to remove";

    ASSERT_TRUE(writeSeries(header, {makeRecord(0, "IMG1")}));
    isBinReader* valid = open(folder, header);
    ASSERT_EQ(valid->getOutputData()->peekSliceCount(), 1u);
    // The same header again changes nothing: the records stay.
    EXPECT_TRUE(valid->setFile(writable.sub("elsewhere"), header));
    EXPECT_EQ(valid->getOutputData()->peekSliceCount(), 1u);
    // The second call named another folder, yet the first one is kept. A repeated header path
    // makes setFile ignore the folder given with it.
    EXPECT_EQ(valid->getFolder(), folder);
}

// Each case spoils a good two-record series header; the reader must build
// nothing from it, and remove it unless it is of a kind it does not know.
TEST_F(isBinReaderTest, BadHeadersAreRemovedAndNeverTrusted)
{
    // The file is laid out as a header, then one fixed-size record per DICOM file, then an int32
    // length and the names, separated by commas. The offsets below address the start of each of
    // the two records.
    constexpr size_t record0 = isSeriesCacheFormat::kHeaderBytes;
    constexpr size_t record1 = record0 + isSeriesCacheFormat::kFileRecordBytes;
    struct Case
    {
        const char* name;
        // Edits the bytes of a good header in place, so each case differs from a readable file in
        // a single fault.
        std::function<void(std::vector<unsigned char>&)> spoil;
        // Whether the reader must delete the header. It is false for the two cases where the file
        // does not identify itself as a series or volume cache.
        bool removed;
    };
    // Offsets inside a record used here: columns at 0, rows at 4, the two-byte frame count at 16
    // and the pixel type at 584. The names are the last bytes of the file, so changing the final
    // byte of "IMG1,IMG2" to a comma gives three names, the last one empty, for two records.
    const std::vector<Case> cases = {
        // setFile finds no magic in it, so it is left for the scan to rewrite.
        {"ends inside the header", [](auto& b) { b.resize(40); }, false},
        {"ends inside a record", [](auto& b) { b.resize(record1 + 100); }, true},
        {"ends inside the names", [](auto& b) { b.resize(b.size() - 3); }, true},
        {"one name too many", [](auto& b) { b.back() = ','; }, true},
        {"one file named twice", [](auto& b) { b.back() = '1'; }, true}, // "IMG1,IMG1"
        {"names block longer than the file",
         [](auto& b) { putInt32(b, record1 + isSeriesCacheFormat::kFileRecordBytes, 100000); }, true},
        {"zero columns", [](auto& b) { putInt32(b, record1 + 0, 0); }, true},
        {"negative rows", [](auto& b) { putInt32(b, record0 + 4, -5); }, true},
        {"zero frames", [](auto& b) { b[record1 + 16] = 0; b[record1 + 17] = 0; }, true},
        {"pixel type 7", [](auto& b) { putInt32(b, record0 + 584, 7); }, true},
        {"pixel type -1", [](auto& b) { putInt32(b, record1 + 584, -1); }, true},
        {"kind 'images'", [](auto& b) { std::memcpy(b.data() + 44, "images", 7); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh header is written each round, because the previous case has spoiled or removed
        // the last one.
        ASSERT_TRUE(writeSeries(header, {makeRecord(0, "IMG1"), makeRecord(1, "IMG2")}));
        auto bytes = readBytes(header);
        c.spoil(bytes);
        writeBytes(header, bytes);

        isBinReader* reader = isBinReader::create();
        readers.push_back(reader);
        // Even a spoiled header opens, since the file is there. It is update that finds the fault
        // and leaves the output empty.
        ASSERT_TRUE(reader->setFile(folder, header));
        reader->update();
        EXPECT_EQ(reader->getOutputData()->peekSliceCount(), 0u);
        EXPECT_FALSE(reader->getOutputData()->isValid());
        EXPECT_EQ(reader->getLoader(), nullptr) << "nothing to load";
        EXPECT_EQ(exists(header), !c.removed);
        // Clears away a header that the reader left in place. For one already removed this does
        // nothing and reports no error.
        std::filesystem::remove(header);
    }
}

// One bad name is enough to refuse the whole series, including the good "IMG0" before it. The two
// names containing a NUL are built with an explicit length of 4, because the string would
// otherwise end at the NUL and the case would test nothing.
TEST_F(isBinReaderTest, NamesOutsideTheSeriesFolderAreRefused)
{
    // A NUL ends the name the loader opens: "..<NUL>x" would open the
    // folder's parent; no control character belongs in a file name either.
    for (const std::string& name :
         {std::string("../other/IMG1"), std::string("a/../../IMG1"), std::string("/etc/passwd"),
          std::string("..\0x", 4), std::string("IMG\0", 4), std::string("IMG\x01"), std::string("a\nb"),
          std::string("IMG\x7F")}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeSeries(header, {makeRecord(0, "IMG0"), makeRecord(1, name)}));
        isBinReader* reader = open(folder, header);
        EXPECT_EQ(reader->getOutputData()->peekSliceCount(), 0u);
        EXPECT_FALSE(exists(header));
    }
}

TEST_F(isBinReaderTest, VolumeWhoseSliceCountDisagreesWithItsHeaderIsRemoved)
{
    ASSERT_TRUE(writeVolume(header, volumeRecords(3), 2.0f));
    auto bytes = readBytes(header);
    // The file header still speaks of three slices while the volume record now claims four, so the
    // two counts contradict each other.
    putInt32(bytes, isSeriesCacheFormat::kHeaderBytes + 8, 4); // the volume record's slice count
    writeBytes(header, bytes);
    isBinReader* reader = open(folder, header);
    EXPECT_EQ(reader->getOutputData()->peekSliceCount(), 0u);
    EXPECT_FALSE(exists(header));
}

// "1,2" is the study ID and series number of many unrelated series.
TEST_F(isBinReaderTest, DataKeyTellsApartSeriesWithTheSameStudyIdAndSeriesNumber)
{
    const std::string otherFolder = writable.sub("series/two/");
    std::filesystem::create_directories(otherFolder);
    const std::string otherHeader = isDcmScan::getHeaderPath(otherFolder);
    isDcmFileInfo record = makeRecord(0, "IMG1");
    record.studyId = "1";
    record.seriesNumber = "2";
    ASSERT_TRUE(writeSeries(header, {record}));
    ASSERT_TRUE(writeSeries(otherHeader, {record}));

    // Both series hold the same record, so the folder key at the end is the one part of the data
    // key that can differ.
    const std::string first = open(folder, header)->getOutputData()->getDataKey();
    const std::string second = open(otherFolder, otherHeader)->getOutputData()->getDataKey();
    EXPECT_NE(first, second);
    // Searching backwards from position 0 can match at the start only, which makes this a test for
    // the prefix.
    EXPECT_EQ(first.rfind("1,2,", 0), 0u) << first;
    EXPECT_EQ(second.rfind("1,2,", 0), 0u) << second;
}

TEST_F(isBinReaderTest, PixelFileOfTheRightSizeFillsEverySliceWithoutNotifications)
{
    // Listening starts before the reader is opened, so a notification posted during the opening
    // would be heard too.
    listenToLoading();
    const std::vector<isDcmFileInfo> records = {makeRecord(0, "IMG1"), makeRecord(1, "IMG2")};
    ASSERT_TRUE(writeSeries(header, records));
    // 6x4x1 floats, then 7x6x2 RGB.
    const size_t total = 6 * 4 * 1 * 4 + 7 * 6 * 2 * 3;
    // The total is 96 + 252 = 348 bytes, with the second slice starting at byte 96.
    std::vector<unsigned char> raw(total);
    for (size_t i = 0; i < total; ++i) {
        // The pattern runs 1, 8, 15 and so on, and repeats after 256 bytes only. Pixels copied to
        // the wrong offset therefore do not match.
        raw[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    const std::string rawPath = writable.path() + "lh/tmp/dcmbuf/" +
                                std::to_string(isDcmScan::getFolderKey(folder)) + ".raw";
    writeBytes(rawPath, raw);

    isBinReader* reader = open(folder, header);
    EXPECT_EQ(reader->getRawPath(), rawPath);
    EXPECT_TRUE(reader->isRawFileExist());
    // With a pixel file of the right size, loading is finished as soon as the reader is open, with
    // no frame of the main loop needed.
    EXPECT_TRUE(reader->isLoadingComplete());
    EXPECT_EQ(reader->getLoadedCount(), 2);
    EXPECT_EQ(reader->getLoader(), nullptr) << "no decoding needed";
    EXPECT_EQ(allPixels(reader->getOutputData()), raw);
    EXPECT_TRUE(reader->getOutputData()->peekSlice(1)->pixelsLoaded);
    // Ten frames give a queued notification time to be delivered before the list is checked for
    // being empty.
    loop.step(10);
    EXPECT_TRUE(listener->heard.empty()) << "the pixel file's path posts nothing";
    EXPECT_EQ(readBytes(rawPath), raw) << "an existing pixel file is never written again";
}

TEST_F(isBinReaderTest, PixelFileOfAnotherSizeIsRemovedAndTheFilesAreDecodedInstead)
{
    ASSERT_TRUE(writeVolume(header, volumeRecords(2), 1.0f));
    isBinReader* probe = isBinReader::create();
    readers.push_back(probe);
    // setFile is called without update here, because the test needs the pixel file's path first
    // and must put the wrong file there before update looks at it.
    ASSERT_TRUE(probe->setFile(folder, header));
    const std::string rawPath = probe->getRawPath();
    // 6 x 4 x 2 int16 = 96 bytes; one byte more.
    writeBytes(rawPath, std::vector<unsigned char>(97, 5));
    probe->update();
    EXPECT_FALSE(exists(rawPath));
    EXPECT_NE(probe->getLoader(), nullptr) << "the background load started";
    // The loader exists but has delivered nothing yet, so the reader must not report the slices as
    // loaded.
    EXPECT_FALSE(probe->isLoadingComplete());
    EXPECT_EQ(probe->getLoadedCount(), 0);
}

// A header path not ending in ".prebin" must not make the pixel file the
// header itself (which the size check would then remove).
TEST_F(isBinReaderTest, PixelPathNeverEqualsTheHeaderPath)
{
    const std::string odd = writable.sub("cache.bin");
    ASSERT_TRUE(writeSeries(odd, {makeRecord(0, "IMG1")}));
    isBinReader* reader = open(folder, odd);
    // With no ".prebin" to replace, ".raw" is added to the whole name: "cache.bin" becomes
    // "cache.bin.raw".
    EXPECT_EQ(reader->getRawPath(), odd + ".raw");
    EXPECT_TRUE(exists(odd));
    EXPECT_EQ(reader->getOutputData()->peekSliceCount(), 1u);
}
