#include "dcmDataset.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"
#include "detail/dcmGuard.h"
#include "detail/dcmTextCodec.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcvr.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dcmSDK {

namespace {

// Elements that describe this image's own pixels and place: a value from a
// nested item (an icon, a referenced image) would describe something else.
bool isTopLevelOnly(unsigned short group, unsigned short element)
{
    if (group == 0x0002 || group == 0x0028 || group == 0x7FE0)
        return true;
    return group == 0x0020 && (element == 0x0032 || element == 0x0037 || element == 0x0013);
}

// What an enhanced multi-frame image keeps in its functional groups rather
// than at the top level.
bool isFunctionalGroupElement(unsigned short group, unsigned short element)
{
    if (group == 0x0028)
        return element == 0x0030 || (element >= 0x1050 && element <= 0x1053);
    return (group == 0x0018 && element == 0x0050) || (group == 0x0020 && element == 0x0037);
}

// The element inside one functional groups item: each of its macros is a
// sequence of one item.
DcmElement* findInGroups(DcmItem* groups, const DcmTagKey& key)
{
    if (groups == nullptr)
        return nullptr;
    for (unsigned long i = 0; i < groups->card(); ++i) {
        DcmElement* macro = groups->getElement(i);
        if (macro == nullptr || macro->ident() != EVR_SQ)
            continue;
        DcmItem* item = static_cast<DcmSequenceOfItems*>(macro)->getItem(0);
        DcmElement* found = nullptr;
        if (item != nullptr && item->findAndGetElement(key, found, OFFalse).good() && found != nullptr)
            return found;
    }
    return nullptr;
}

std::string valueText(DcmElement* element)
{
    OFString text;
    if (element == nullptr || element->getOFStringArray(text, OFTrue).bad())
        return std::string();
    return std::string(text.c_str(), text.length());
}

// The Shared Functional Groups' value, else the first frame's when every
// frame gives the same one: never a mix of values from different frames.
DcmElement* findFunctionalGroupElement(DcmDataset* dataset, const DcmTagKey& key)
{
    DcmItem* shared = nullptr;
    if (dataset->findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good()) {
        if (DcmElement* found = findInGroups(shared, key))
            return found;
    }
    DcmSequenceOfItems* perFrame = nullptr;
    if (dataset->findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).bad() || perFrame == nullptr ||
        perFrame->card() == 0)
        return nullptr;
    DcmElement* first = findInGroups(perFrame->getItem(0), key);
    if (first == nullptr)
        return nullptr;
    const std::string firstValue = valueText(first);
    for (unsigned long k = 1; k < perFrame->card(); ++k) {
        DcmElement* other = findInGroups(perFrame->getItem(k), key);
        if (other == nullptr || valueText(other) != firstValue)
            return nullptr;
    }
    return first;
}

DcmElement* searchItems(DcmItem* item, const DcmTagKey& key, const std::string& inherited, std::string& characterSet,
                        int depth);

constexpr int maximumSearchDepth = 16;

// Items of one sequence, depth first; characterSet receives the set of the
// item that holds the element.
DcmElement* searchSequence(DcmSequenceOfItems* sequence, const DcmTagKey& key, const std::string& inherited,
                           std::string& characterSet, int depth)
{
    for (DcmObject* entry = sequence->nextInContainer(nullptr); entry != nullptr;
         entry = sequence->nextInContainer(entry)) {
        auto* child = static_cast<DcmItem*>(entry);
        const std::string childSet = dcmDataset::characterSetOf(child, inherited);
        DcmElement* found = nullptr;
        if (child->findAndGetElement(key, found, OFFalse).good() && found != nullptr) {
            characterSet = childSet;
            return found;
        }
        found = searchItems(child, key, childSet, characterSet, depth + 1);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Whether a sequence is searched for elements missing where they were asked
// for: an icon describes another image.
bool isSearchedSequence(DcmObject* object)
{
    return object->ident() == EVR_SQ && object->getTag() != DCM_IconImageSequence;
}

DcmElement* searchItems(DcmItem* item, const DcmTagKey& key, const std::string& inherited, std::string& characterSet,
                        int depth)
{
    if (item == nullptr || depth > maximumSearchDepth)
        return nullptr;
    // nextInContainer steps from the list's cursor; getElement(i) would walk
    // from the first element every time, once per absent tag and file.
    for (DcmObject* object = item->nextInContainer(nullptr); object != nullptr; object = item->nextInContainer(object)) {
        if (!isSearchedSequence(object))
            continue;
        DcmElement* found =
            searchSequence(static_cast<DcmSequenceOfItems*>(object), key, inherited, characterSet, depth);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

uint32_t keyOf(unsigned short group, unsigned short element)
{
    return (uint32_t(group) << 16) | element;
}

// Zero-filled or otherwise empty files parse as nothing but group lengths.
bool holdsDataElements(DcmDataset* dataset)
{
    if (dataset == nullptr)
        return false;
    for (unsigned long i = 0; i < dataset->card(); ++i) {
        DcmElement* element = dataset->getElement(i);
        if (element != nullptr && element->getTag().getGroup() > 0x0002)
            return true;
    }
    return false;
}

bool isBinaryVR(DcmEVR vr)
{
    switch (vr) {
    case EVR_OB:
    case EVR_OW:
    case EVR_OF:
    case EVR_OD:
    case EVR_OL:
    case EVR_ox:
    case EVR_px:
    case EVR_pixelSQ:
    case EVR_pixelItem:
    case EVR_SQ:
    case EVR_item:
    case EVR_na:
    case EVR_PixelData:
    case EVR_OverlayData:
        return true;
    default:
        return false;
    }
}

// Unknown elements (private tags without a dictionary entry) often hold text.
bool printableBytes(const Uint8* data, Uint32 length)
{
    if (data == nullptr || length == 0 || length > 1024)
        return false;
    for (Uint32 i = 0; i < length; ++i) {
        if (data[i] < 0x20 && data[i] != 0 && data[i] != 0x1B)
            return false;
        if (data[i] == 0x7F)
            return false;
    }
    return true;
}

} // namespace

dcmDataset::dcmDataset() = default;
dcmDataset::~dcmDataset() = default;

DcmFileFormat* dcmDataset::getFileFormat() const
{
    _indexed = false;
    return _file.get();
}

DcmDataset* dcmDataset::getDataset() const
{
    _indexed = false;
    return _file ? _file->getDataset() : nullptr;
}

int dcmDataset::getOriginalTransferSyntax() const
{
    return _file ? int(_file->getDataset()->getOriginalXfer()) : int(EXS_Unknown);
}

void dcmDataset::buildIndex() const
{
    _index.clear();
    _sequences.clear();
    _indexed = true;
    DcmDataset* dataset = _file ? _file->getDataset() : nullptr;
    if (dataset == nullptr)
        return;
    _index.reserve(dataset->card());
    for (DcmObject* object = dataset->nextInContainer(nullptr); object != nullptr;
         object = dataset->nextInContainer(object)) {
        const DcmTag& tag = object->getTag();
        _index.push_back({keyOf(tag.getGroup(), tag.getElement()), static_cast<DcmElement*>(object)});
        if (isSearchedSequence(object))
            _sequences.push_back(static_cast<DcmSequenceOfItems*>(object));
    }
    // DCMTK keeps an item's elements in tag order; should a list ever not
    // be, a stable sort keeps the first of equal tags first, as its search
    // finds it.
    const auto byKey = [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; };
    if (!std::is_sorted(_index.begin(), _index.end(), byKey))
        std::stable_sort(_index.begin(), _index.end(), byKey);
}

DcmElement* dcmDataset::findTopLevel(unsigned short group, unsigned short element) const
{
    if (!_indexed)
        buildIndex();
    const uint32_t key = keyOf(group, element);
    const auto at = std::lower_bound(_index.begin(), _index.end(), key,
                                     [](const IndexEntry& entry, uint32_t wanted) { return entry.key < wanted; });
    return at != _index.end() && at->key == key ? at->element : nullptr;
}

DcmElement* dcmDataset::searchTopLevelSequences(unsigned int key, std::string& characterSet) const
{
    if (!_indexed)
        buildIndex();
    const DcmTagKey tag(static_cast<Uint16>(key >> 16), static_cast<Uint16>(key & 0xFFFF));
    for (DcmSequenceOfItems* sequence : _sequences) {
        if (DcmElement* found = searchSequence(sequence, tag, _characterSet, characterSet, 0))
            return found;
    }
    return nullptr;
}

std::unique_ptr<dcmDataset> dcmDataset::openFile(const char* path, LanguageType language,
                                                 dcmFileCheck::Purpose purpose)
{
    if (path == nullptr || *path == '\0') {
        dcmCallbacks::log("open DICOM file: empty path");
        return nullptr;
    }
    auto dataset = std::make_unique<dcmDataset>();
    dataset->setLanguage(language);
    if (!dataset->open(path, purpose))
        return nullptr;
    return dataset;
}

bool dcmDataset::open(const std::string& path, dcmFileCheck::Purpose purpose)
{
    dcmLibrary::start();
    _file.reset();
    _index.clear();
    _sequences.clear();
    _indexed = false;
    _path = path;
    _characterSet.clear();
    // One opening of the file answers both: is it DICOM at all, and may
    // DCMTK parse it.
    std::string reason;
    switch (dcmFileCheck::inspect(path, purpose, reason)) {
    case dcmFileCheck::Verdict::notDicom:
        dcmCallbacks::log("open DICOM file %s: %s", path.c_str(), reason.c_str());
        return false;
    case dcmFileCheck::Verdict::refused:
        dcmCallbacks::log("open DICOM file %s: %s: %s", path.c_str(), dcmGuard::kUnreadableFile, reason.c_str());
        return false;
    case dcmFileCheck::Verdict::accepted:
        break;
    }
    return dcmGuard::callOnFile("open DICOM file", path, [&]() {
        auto file = std::make_unique<DcmFileFormat>();
        const OFCondition status =
            file->loadFile(path.c_str(), EXS_Unknown, EGL_noChange, lazyLoadBytes, ERM_autoDetect);
        if (status.bad()) {
            dcmCallbacks::log("open DICOM file %s: %s", path.c_str(), status.text());
            return false;
        }
        if (!holdsDataElements(file->getDataset())) {
            dcmCallbacks::log("open DICOM file %s: no data elements (only group lengths or nothing)", path.c_str());
            return false;
        }
        _file = std::move(file);
        OFString characterSet;
        DcmElement* declared = findTopLevel(0x0008, 0x0005);
        if (declared != nullptr && declared->getOFStringArray(characterSet).good())
            _characterSet = characterSet.c_str();
        return true;
    });
}

std::string dcmDataset::characterSetOf(DcmItem* item, const std::string& inherited)
{
    OFString value;
    if (item != nullptr && item->findAndGetOFStringArray(DCM_SpecificCharacterSet, value, OFFalse).good())
        return std::string(value.c_str());
    return inherited;
}

DcmElement* dcmDataset::findElement(unsigned short group, unsigned short element, std::string& characterSet) const
{
    DcmDataset* dataset = _file ? _file->getDataset() : nullptr;
    if (dataset == nullptr)
        return nullptr;
    const DcmTagKey key(group, element);
    DcmElement* found = nullptr;
    characterSet = _characterSet;
    if (group == 0x0002) {
        DcmMetaInfo* meta = _file->getMetaInfo();
        if (meta != nullptr && meta->findAndGetElement(key, found, OFFalse).good())
            return found;
    }
    if ((found = findTopLevel(group, element)) != nullptr)
        return found;
    if (isFunctionalGroupElement(group, element)) {
        // Files without functional groups (every single-frame image) need
        // not be searched for them.
        if (findTopLevel(0x5200, 0x9229) == nullptr && findTopLevel(0x5200, 0x9230) == nullptr)
            return nullptr;
        return findFunctionalGroupElement(dataset, key);
    }
    if (isTopLevelOnly(group, element))
        return nullptr;
    return searchTopLevelSequences(keyOf(group, element), characterSet);
}

bool dcmDataset::elementText(DcmElement* element, const std::string& characterSet, std::string& utf8) const
{
    if (element == nullptr)
        return false;
    const DcmEVR vr = element->ident();
    std::string raw;
    if (vr == EVR_UN) {
        Uint8* data = nullptr;
        if (element->getUint8Array(data).bad() || !printableBytes(data, element->getLength()))
            return false;
        raw.assign(reinterpret_cast<const char*>(data), element->getLength());
    } else if (isBinaryVR(vr)) {
        return false;
    } else {
        OFString value;
        if (element->getOFStringArray(value, OFTrue).bad())
            return false;
        raw.assign(value.c_str(), value.length());
    }
    // Codes, dates, times, UIDs and numbers should be plain ASCII; bytes past
    // it are read in the data set's character set like any text, and what
    // still is no UTF-8 is replaced: nothing handed out (and stored in the
    // study database) is invalid UTF-8.
    if (element->isAffectedBySpecificCharacterSet() || vr == EVR_UN || !dcmUtf8::isPlainAscii(raw))
        raw = dcmTextCodec::toUtf8(raw, characterSet, vr == EVR_PN, _language);
    utf8 = dcmUtf8::trim(dcmUtf8::replaceInvalid(raw));
    return !utf8.empty();
}

bool dcmDataset::readText(unsigned short group, unsigned short element, std::string& utf8) const
{
    // A long value is read from the file now, at the length it declares.
    return dcmGuard::callOnFile("read a tag of", _path, [&]() {
        std::string characterSet;
        DcmElement* found = findElement(group, element, characterSet);
        return elementText(found, characterSet, utf8);
    });
}

bool dcmDataset::readUint16(unsigned short group, unsigned short element, unsigned short& value) const
{
    return dcmGuard::callOnFile("read a tag of", _path, [&]() { return readUint16Value(group, element, value); });
}

bool dcmDataset::readUint16Value(unsigned short group, unsigned short element, unsigned short& value) const
{
    std::string characterSet;
    DcmElement* found = findElement(group, element, characterSet);
    if (found == nullptr || found->getLength() == 0)
        return false;
    switch (found->ident()) {
    case EVR_US: {
        Uint16 number = 0;
        if (found->getUint16(number).bad())
            return false;
        value = number;
        return true;
    }
    case EVR_SS: {
        Sint16 number = 0;
        if (found->getSint16(number).bad() || number < 0)
            return false;
        value = static_cast<unsigned short>(number);
        return true;
    }
    case EVR_UL: {
        Uint32 number = 0;
        if (found->getUint32(number).bad() || number > 0xFFFF)
            return false;
        value = static_cast<unsigned short>(number);
        return true;
    }
    case EVR_SL: {
        Sint32 number = 0;
        if (found->getSint32(number).bad() || number < 0 || number > 0xFFFF)
            return false;
        value = static_cast<unsigned short>(number);
        return true;
    }
    case EVR_IS:
    case EVR_DS: {
        // Decimal and integer strings (Trigger Time in real files): the first
        // value, truncated toward zero.
        OFString text;
        if (found->getOFString(text, 0, OFTrue).bad())
            return false;
        const std::string trimmed = dcmUtf8::trim(std::string(text.c_str()));
        if (trimmed.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(trimmed.c_str(), &end);
        if (errno != 0 || end == trimmed.c_str() || *end != '\0' || !std::isfinite(number) || number < 0.0 ||
            number >= 65536.0)
            return false;
        value = static_cast<unsigned short>(number);
        return true;
    }
    default:
        return false;
    }
}

} // namespace dcmSDK
