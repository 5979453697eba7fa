// dcmReadTag: reads every data element of one DICOM file for the tag-list
// screen and single tags for the import. The records that getTagList returns
// live in a process-wide store until dcmsdk_destroy, so the screen may keep
// their pointers after this object is gone.
// Owner: its user (a worker's stack, or the import worker for its life).
// Threads: one object by one thread at a time; objects on several threads at once.
#pragma once

#include "dcmLanguage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dcmSDK {

class dcmDataset;

class dcmReadTag
{
public:
    // One row of the tag list: NUL-terminated UTF-8 texts at fixed offsets.
    struct DicomTags
    {
        char tag[50];           // "(0010,0010)", with one ">" per sequence depth before it
        char value[256];        // at most 255 bytes, cut on a character boundary
        char description[262];  // the element's keyword, or a note for private and unknown ones
        unsigned char flag;     // 0: standard element; 1: private element (listed after the others)
    };

    dcmReadTag();
    virtual ~dcmReadTag();
    dcmReadTag(const dcmReadTag&) = delete;
    dcmReadTag& operator=(const dcmReadTag&) = delete;

    bool setFile(const char* path);
    // Whether the last setFile opened a file.
    bool hasFile() const { return _dataset != nullptr; }
    void setLanguage(LanguageType language);
    // The value as UTF-8 text (rules of dcmReader::readDicomTagString), "" when absent.
    std::string getTag(unsigned short group, unsigned short element);
    // As getTag, but only the top level (and the meta header for group 0002):
    // never a value from a sequence item, so a DICOMDIR or a file that lacks
    // the element does not take a referenced record's name or UID.
    std::string getTopLevelTag(unsigned short group, unsigned short element);
    // count receives the number of rows; the array is valid until the next
    // setFile or this object's destruction, the rows until dcmsdk_destroy.
    // Null (count 0) when no file is open.
    DicomTags** getTagList(int& count);
    // Physical width / height of the image (columns and rows times the pixel
    // spacing, pixels when there is none); 1.0 when no file or no size.
    float getImageScale();

    // Frees every record handed out so far (called by dcmsdk_destroy).
    static void releaseAllRecords();

private:
    std::unique_ptr<dcmDataset> _dataset;
    std::vector<DicomTags*> _rows;
    LanguageType _language = LanguageType::ENGLISH;
};

static_assert(offsetof(dcmReadTag::DicomTags, value) == 50, "tag record: value at 50");
static_assert(offsetof(dcmReadTag::DicomTags, description) == 306, "tag record: description at 306");
static_assert(offsetof(dcmReadTag::DicomTags, flag) == 568, "tag record: flag at 568");

} // namespace dcmSDK
