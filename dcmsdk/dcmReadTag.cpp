/*
 * Reads single tag values, the full tag list and the image's proportions from one opened DICOM
 * file. setFile must succeed first; until then the readers return empty text, null or 1.0. For the
 * list, a builder walks the meta header and then the dataset, going down into sequence items, and
 * collects rows in its own vector. That vector then moves into a process-wide store behind a
 * mutex, and the reader keeps only an array of pointers to the rows.
 */
#include "dcmReadTag.h"

#include "detail/dcmDataset.h"
#include "detail/dcmGuard.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcsequen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dcmSDK {

namespace {

// Every tag-list row handed out in this process. The tag-list screen keeps
// row pointers after its reader is gone, so rows live until dcmsdk_destroy.
class TagRecordStore
{
public:
    static TagRecordStore& getInstance()
    {
        static TagRecordStore store;
        return store;
    }

    dcmReadTag::DicomTags* adopt(std::vector<dcmReadTag::DicomTags>&& rows)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Moving the vector keeps its heap array, and growing _blocks moves the inner vectors the
        // same way, so row pointers handed out earlier stay valid. Adding rows to a block after
        // this point could break them.
        _blocks.push_back(std::move(rows));
        return _blocks.back().data();
    }

    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _blocks.clear();
    }

private:
    std::mutex _mutex; // guards _blocks
    std::vector<std::vector<dcmReadTag::DicomTags>> _blocks;
};

void fill(char* field, size_t size, const std::string& text)
{
    dcmUtf8::copyTo(text, field, size);
}

// Stands in for a value that has no text form, giving an item, fragment or byte count instead.
std::string summaryOf(DcmElement* element)
{
    char text[96];
    switch (element->ident()) {
    case EVR_SQ:
        std::snprintf(text, sizeof(text), "(sequence, %lu items)", static_cast<DcmSequenceOfItems*>(element)->card());
        return text;
    case EVR_pixelSQ:
        std::snprintf(text, sizeof(text), "(compressed pixel data, %lu fragments)",
                      static_cast<DcmPixelSequence*>(element)->card());
        return text;
    default:
        std::snprintf(text, sizeof(text), "(binary, %lu bytes)", static_cast<unsigned long>(element->getLength()));
        return text;
    }
}

class TagListBuilder
{
public:
    explicit TagListBuilder(const dcmDataset& dataset)
        : _dataset(dataset)
    {
    }

    // Adds a row for each element in stored order and follows a sequence's own row with its items,
    // so a parent stands before its children. Depth 0 is the top level. Elements are listed down
    // to depth 16; an item one level deeper still gets its "Item" row, but the walk into it
    // returns at once.
    void walk(DcmItem* item, int depth, const std::string& characterSet)
    {
        static constexpr int maximumDepth = 16;
        if (item == nullptr || depth > maximumDepth)
            return;
        for (unsigned long i = 0; i < item->card(); ++i) {
            DcmElement* element = item->getElement(i);
            if (element == nullptr)
                continue;
            DcmTag tag = element->getTag();
            std::string value;
            const DcmEVR vr = element->ident();
            const bool listsItems = vr == EVR_SQ;
            // Sequences and compressed pixel data skip the text conversion and go straight to the
            // summary. Another element without text is summarised only when it has bytes, so an
            // empty one keeps an empty value.
            if (listsItems || vr == EVR_pixelSQ || !_dataset.elementText(element, characterSet, value)) {
                if (listsItems || vr == EVR_pixelSQ || element->getLength() > 0)
                    value = value.empty() ? summaryOf(element) : value;
            }
            const char* name = tag.getTagName();
            addRow(depth, tag.getGroup(), tag.getElement(), value, name != nullptr ? name : "Unknown",
                   tag.isPrivate() || tag.isPrivateReservation());
            if (!listsItems)
                continue;
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long k = 0; k < sequence->card(); ++k) {
                DcmItem* child = sequence->getItem(k);
                // Items are counted from 1 for display, and an item's row takes the private flag
                // of the sequence that holds it.
                addRow(depth + 1, 0xFFFE, 0xE000, "item " + std::to_string(k + 1), "Item",
                       tag.isPrivate() || tag.isPrivateReservation());
                // Each item's character set is worked out anew with the enclosing one handed
                // along, since a DICOM item may carry its own Specific Character Set.
                walk(child, depth + 1, dcmDataset::characterSetOf(child, characterSet));
            }
        }
    }

    std::vector<dcmReadTag::DicomTags>& rows() { return _rows; }

private:
    void addRow(int depth, unsigned int group, unsigned int element, const std::string& value,
                const std::string& description, bool isPrivate)
    {
        dcmReadTag::DicomTags row;
        std::memset(&row, 0, sizeof(row));
        char tagText[sizeof(row.tag)];
        // One ">" per level: depth 2 gives ">>(0010,0010)". The deepest row has 17 of them and 11
        // more characters, which fits the 50-byte field.
        std::snprintf(tagText, sizeof(tagText), "%s(%04X,%04X)", std::string(size_t(depth), '>').c_str(), group,
                      element);
        fill(row.tag, sizeof(row.tag), tagText);
        fill(row.value, sizeof(row.value), value);
        fill(row.description, sizeof(row.description), description);
        row.flag = isPrivate ? 1 : 0;
        _rows.push_back(row);
    }

    const dcmDataset& _dataset;
    std::vector<dcmReadTag::DicomTags> _rows;
};

} // namespace

dcmReadTag::dcmReadTag() = default;
dcmReadTag::~dcmReadTag() = default;

bool dcmReadTag::setFile(const char* path)
{
    // The pointer array goes, but the rows it pointed to stay in the store. If the open fails, the
    // earlier dataset is dropped too.
    _rows.clear();
    _dataset = dcmDataset::openFile(path, _language);
    return _dataset != nullptr;
}

void dcmReadTag::setLanguage(LanguageType language)
{
    // Kept for the next setFile as well as passed to the dataset that is open now.
    _language = language;
    if (_dataset)
        _dataset->setLanguage(language);
}

std::string dcmReadTag::getTag(unsigned short group, unsigned short element)
{
    std::string text;
    if (!_dataset || !_dataset->readText(group, element, text))
        return std::string();
    return text;
}

std::string dcmReadTag::getTopLevelTag(unsigned short group, unsigned short element)
{
    if (!_dataset)
        return std::string();
    DcmFileFormat* file = _dataset->getFileFormat();
    // Group 0002 lives in the file's meta header, everything else in the dataset.
    DcmItem* item = group == 0x0002 ? static_cast<DcmItem*>(file->getMetaInfo()) : file->getDataset();
    DcmElement* found = nullptr;
    if (item == nullptr || item->findAndGetElement(DcmTagKey(group, element), found, OFFalse).bad())
        return std::string();
    std::string text;
    // Specific Character Set belongs to the dataset and does not govern the meta header, so none
    // is passed for group 0002.
    const std::string characterSet = group == 0x0002 ? std::string() : _dataset->getCharacterSet();
    if (!_dataset->elementText(found, characterSet, text))
        return std::string();
    return text;
}

dcmReadTag::DicomTags** dcmReadTag::getTagList(int& count)
{
    count = 0;
    // Each call refills the same array, so the one returned by an earlier call must no longer be
    // used, though its rows live on.
    _rows.clear();
    if (!_dataset)
        return nullptr;
    TagListBuilder builder(*_dataset);
    DcmFileFormat* file = _dataset->getFileFormat();
    // Long values are read from the file as the list is built.
    const bool walked = dcmGuard::callOnFile("list the tags of", _dataset->getPath(), [&]() {
        builder.walk(file->getMetaInfo(), 0, "");
        builder.walk(file->getDataset(), 0, _dataset->getCharacterSet());
        return true;
    });
    // Rows gathered before a failed walk go away with the builder; nothing partial reaches the
    // store.
    if (!walked)
        return nullptr;
    // Counted before the move below, which takes the rows out of the builder.
    const size_t rowCount = builder.rows().size();
    if (rowCount == 0)
        return nullptr;
    DicomTags* rows = TagRecordStore::getInstance().adopt(std::move(builder.rows()));
    _rows.reserve(rowCount);
    for (size_t i = 0; i < rowCount; ++i)
        _rows.push_back(rows + i);
    count = static_cast<int>(rowCount);
    return _rows.data();
}

// Example: 512 columns by 256 rows with spacing "0.5\0.25" gives 512 * 0.25 = 128 wide and 256 *
// 0.5 = 128 high, so 1.0. Without usable spacing the same image gives 2.0.
float dcmReadTag::getImageScale()
{
    unsigned short rows = 0;
    unsigned short columns = 0;
    if (!_dataset || !_dataset->readUint16(0x0028, 0x0010, rows) || !_dataset->readUint16(0x0028, 0x0011, columns) ||
        rows == 0 || columns == 0)
        return 1.0f;
    double width = columns;
    double height = rows;
    std::string spacing;
    if (_dataset->readText(0x0028, 0x0030, spacing)) {
        // Pixel Spacing is "row spacing\column spacing".
        char* end = nullptr;
        const double rowSpacing = std::strtod(spacing.c_str(), &end);
        // strtod leaves end at the backslash. With a single value there is none, the column
        // spacing becomes 0, and the pixel counts alone decide.
        const double columnSpacing = (end != nullptr && *end == '\\') ? std::strtod(end + 1, nullptr) : 0.0;
        if (rowSpacing > 0.0 && columnSpacing > 0.0) {
            width *= columnSpacing;
            height *= rowSpacing;
        }
    }
    return static_cast<float>(width / height);
}

void dcmReadTag::releaseAllRecords()
{
    // Every row pointer handed out before this dangles afterwards, including those still held in a
    // living object's _rows.
    TagRecordStore::getInstance().releaseAll();
}

} // namespace dcmSDK
