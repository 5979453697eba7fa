// dcmDataset: one parsed DICOM file with Pixel Data left on disk until it is
// read, and the element lookup and text rules that dcmReader and dcmReadTag
// share. Non-DICOM files are turned away by their first bytes before DCMTK
// parses anything. DCMTK types appear here only as forward declarations.
// Owner: one dcmReader or dcmReadTag. Threads: the owner's.
#pragma once

#include "dcmLanguage.h"
#include "detail/dcmFileCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DcmDataset;
class DcmElement;
class DcmFileFormat;
class DcmItem;
class DcmSequenceOfItems;

namespace dcmSDK {

class dcmDataset
{
public:
    // Elements of at least this many bytes stay in the file until they are read.
    static constexpr unsigned int lazyLoadBytes = 4096;

    dcmDataset();
    ~dcmDataset();

    // The parsed file with language set, or null (and a log line) when path
    // is empty, the file cannot be read or dcmFileCheck refuses it for that
    // purpose; what dcmReader and dcmReadTag open.
    static std::unique_ptr<dcmDataset> openFile(const char* path, LanguageType language,
                                                dcmFileCheck::Purpose purpose = dcmFileCheck::Purpose::anyObject);

    bool open(const std::string& path, dcmFileCheck::Purpose purpose = dcmFileCheck::Purpose::anyObject);
    const std::string& getPath() const { return _path; }
    bool isOpen() const { return _file != nullptr; }
    // Whoever holds the file format or the dataset may change it (a codec
    // rewrites Photometric Interpretation, replacing that element), so
    // handing either out drops the top-level index; the next lookup builds
    // it again.
    DcmFileFormat* getFileFormat() const;
    DcmDataset* getDataset() const;
    // The element at the top level of the dataset (what DCMTK's
    // findAndGetElement without searching sequences finds), through an index
    // made once per file: a scan reads some forty elements of every file, and
    // DCMTK walks the element list from its start for each.
    DcmElement* findTopLevel(unsigned short group, unsigned short element) const;
    // The dataset's transfer syntax as read (E_TransferSyntax).
    int getOriginalTransferSyntax() const;
    void setLanguage(LanguageType language) { _language = language; }
    LanguageType getLanguage() const { return _language; }
    // The Specific Character Set of the top level ("" when absent).
    const std::string& getCharacterSet() const { return _characterSet; }

    // The top level (and the meta header for group 0002) first; then the items
    // of sequences, depth first, except for image geometry and pixel
    // description elements and never inside an Icon Image Sequence. Rescale,
    // window, Pixel Spacing, Slice Thickness and Image Orientation missing at
    // the top level come from the Shared Functional Groups, else from the
    // Per-frame ones when every frame gives the same value (enhanced
    // multi-frame images keep them there).
    // characterSet receives the set that governs the element's item.
    DcmElement* findElement(unsigned short group, unsigned short element, std::string& characterSet) const;

    // UTF-8 text of an element as rules of dcmReader::readDicomTagString; false
    // when it is empty or binary.
    bool elementText(DcmElement* element, const std::string& characterSet, std::string& utf8) const;
    bool readText(unsigned short group, unsigned short element, std::string& utf8) const;
    bool readUint16(unsigned short group, unsigned short element, unsigned short& value) const;

    // The Specific Character Set an item declares, else the inherited one.
    static std::string characterSetOf(DcmItem* item, const std::string& inherited);

private:
    bool readUint16Value(unsigned short group, unsigned short element, unsigned short& value) const;
    void buildIndex() const;
    DcmElement* searchTopLevelSequences(unsigned int key, std::string& characterSet) const;

    struct IndexEntry
    {
        uint32_t key; // group << 16 | element
        DcmElement* element;
    };

    std::unique_ptr<DcmFileFormat> _file;
    // The top level's elements by tag, and its sequences in dataset order;
    // valid while _indexed is set.
    mutable std::vector<IndexEntry> _index;
    mutable std::vector<DcmSequenceOfItems*> _sequences;
    mutable bool _indexed = false;
    std::string _path;
    std::string _characterSet;
    LanguageType _language = LanguageType::ENGLISH;
};

} // namespace dcmSDK
