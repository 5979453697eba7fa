#include "dicomDBThread.h"

#include "dicomDB.h"
#include "dicomDBRequest.h"
#include "dicomDBStatements.h"
#include "dicomDateText.h"

#include "DebugLog.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "TimeUtil.h"
#include "UIJson.h"

#include "dcmReader.h"

#include "platform/FileUtils.h"

#include <cstdlib>
#include <cstring>

namespace sql = dicomDBStatements;

namespace {

int64_t rowId(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The first value of a one-row answer, "" when there is none.
std::string firstValue(const NSUI::NSDBDataModel& model)
{
    return model.getRowCount() > 0 ? model.getValue(0, 0) : std::string();
}

} // namespace

dicomDBThread::dicomDBThread(dicomDB* owner)
    : _owner(owner)
    , _db(&owner->_db)
    , _tagBuffer(new char[kTagBufferSize]())
{
    setThreadName("dicomDB");
}

dicomDBThread::~dicomDBThread() = default;

void dicomDBThread::clearListener(void* listener)
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    std::lock_guard<std::recursive_mutex> state(_stateLock);
    const auto clear = [listener](NSUI::NSThreadRequest* item) {
        auto* request = dynamic_cast<dicomDBRequest*>(item);
        if (request != nullptr && request->getListener() == listener) {
            request->setListener(nullptr);
        }
    };
    for (NSUI::NSThreadRequest* item : _pending) {
        clear(item);
    }
    for (NSUI::NSThreadRequest* item : _finished) {
        clear(item);
    }
    if (_current != nullptr) {
        clear(_current);
    }
}

bool dicomDBThread::hasWork()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    return !_pending.empty() || !_finished.empty() || _current != nullptr;
}

void dicomDBThread::run(NSUI::NSThreadRequest* item)
{
    auto* request = dynamic_cast<dicomDBRequest*>(item);
    if (request == nullptr) {
        return;
    }
    if (!_owner->isOpen()) {
        request->takeInstance(); // an instance nobody can index: freed now
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
    auto result = std::make_unique<NSUI::NSDBDataModel>();
    switch (request->getKind()) {
    case dicomDBRequest::Kind::DB_REQUEST_PATIENTS:
        if (!listPatients(*result)) {
            NSUI::debugLog("failed to search DB.");
            result->clear();
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_STUDIES:
        if (!listStudies(request->getName(), *result)) {
            NSUI::debugLog("failed to search DB.");
            result->clear();
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_FAVORITES:
        listFavorites(*result);
        break;
    case dicomDBRequest::Kind::DB_REQUEST_IMPORT:
        indexInstance(*request);
        request->takeInstance();
        return;
    }
    request->setResult(std::move(result));
}

bool dicomDBThread::listPatients(NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel patients;
    NSUI::NSDBDataModel series;
    NSUI::NSDBDataModel count;
    if (!_db->select(sql::kPatients, patients)) {
        return false;
    }
    for (int row = 0; row < patients.getRowCount(); ++row) {
        const int64_t id = rowId(patients.getValue(row, 0));
        if (!_db->select(sql::kPatientSeries, {id}, series)) {
            return false;
        }
        if (series.getRowCount() == 0) {
            continue; // a patient without series is not listed
        }
        for (int column = 0; column < 3; ++column) {
            result.addColumn(patients.getValue(row, column));
        }
        result.addColumn(dicomDateText::dottedDate(patients.getValue(row, 3)));
        result.addColumn(patients.getValue(row, 4));
        result.addColumn(series.getValue(0, 0));
        result.addColumn(series.getValue(0, 1));
        result.addColumn(series.getValue(0, 2));
        for (const char* statement : {sql::kPatientStudyCount, sql::kPatientSeriesCount, sql::kPatientImageCount}) {
            if (!_db->select(statement, {id}, count)) {
                return false;
            }
            result.addColumn(firstValue(count));
        }
        result.endRow();
    }
    return true;
}

bool dicomDBThread::openFirstImage(const std::string& path, const std::string& file, dcmSDK::dcmReader& reader)
{
    std::string folder = _owner->_root + path;
    if (!folder.empty() && folder.back() != '/') {
        folder += "/";
    }
    reader.setLanguage(_owner->_language);
    return reader.setFile((folder + file).c_str());
}

const char* dicomDBThread::readTag(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element)
{
    _tagBuffer[0] = '\0';
    if (!reader.readDicomTagString(group, element, _tagBuffer.get(), kTagBufferSize)) {
        _tagBuffer[0] = '\0';
    }
    return _tagBuffer.get();
}

std::string dicomDBThread::exposureText(dcmSDK::dcmReader& reader, const std::string& modality)
{
    if (modality != "CT") {
        return std::string();
    }
    const std::string kvp = readTag(reader, 0x0018, 0x0060);
    return kvp + "kV " + readTag(reader, 0x0018, 0x1151) + "mA";
}

bool dicomDBThread::listStudies(const std::string& patientID, NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel studies;
    NSUI::NSDBDataModel series;
    NSUI::NSDBDataModel images;
    if (!_db->select(sql::kStudies, {patientID}, studies)) {
        return false;
    }
    for (int s = 0; s < studies.getRowCount(); ++s) {
        result.addColumn("study");
        result.addColumn(studies.getValue(s, 0));
        result.addColumn(studies.getValue(s, 1));
        result.addColumn(studies.getValue(s, 2));
        result.addColumn(dicomDateText::dottedDate(studies.getValue(s, 3)));
        result.addColumn(studies.getValue(s, 5));
        result.endRow();
        if (!_db->select(sql::kStudySeries, {rowId(studies.getValue(s, 0))}, series)) {
            return false;
        }
        for (int r = 0; r < series.getRowCount(); ++r) {
            const std::string seriesID = series.getValue(r, 0);
            const std::string path = series.getValue(r, 5);
            if (!_db->select(sql::kSeriesImageFiles, {rowId(seriesID)}, images)) {
                return false;
            }
            dcmSDK::dcmReader reader;
            if (images.getRowCount() == 0 || !openFirstImage(path, images.getValue(0, 2), reader)) {
                continue;
            }
            const std::string columns = readTag(reader, 0x0028, 0x0011);
            const std::string rows = readTag(reader, 0x0028, 0x0010);
            if (columns.empty() || rows.empty()) {
                continue; // no image to show for this series
            }
            std::string institution = readTag(reader, 0x0008, 0x0080);
            std::string modality = readTag(reader, 0x0008, 0x0060);
            const std::string exposure = exposureText(reader, modality);
            result.addColumn(seriesID);
            result.addColumn(patientID);
            result.addColumn(series.getValue(r, 2) + " " + series.getValue(r, 3));
            result.addColumn(series.getValue(r, 4));
            result.addColumn(path);
            result.addColumn(images.getRowCount());
            result.addColumn(columns);
            result.addColumn(rows);
            result.addColumn(institution.empty() ? "Unknown Institution" : institution);
            result.addColumn(modality.empty() ? "Unknown" : modality);
            result.addColumn(exposure);
            result.addColumn(readTag(reader, 0x0020, 0x0011));
            result.endRow();
        }
    }
    return true;
}

void dicomDBThread::listFavorites(NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel favorites;
    if (!_db->select(sql::kFavorites, favorites)) {
        return;
    }
    const std::string writable = cocos2d::FileUtils::getInstance()->getWritablePath();
    for (int row = 0; row < favorites.getRowCount(); ++row) {
        if (favorites.getColumnCount(row) != 7) {
            continue;
        }
        for (int column = 0; column < 7; ++column) {
            const std::string value = favorites.getValue(row, column);
            result.addColumn(column == 4 ? writable + value : value);
        }
        result.endRow();
    }
}

void dicomDBThread::indexInstance(dicomDBRequest& request)
{
    const dcmSDK::DCM_MESSAGE* message = request.getInstance();
    if (message == nullptr) {
        return;
    }
    dicomDB::LookupRecord record;
    if (!_owner->lookupInstance(*message, record)) {
        NSUI::debugLog("failed to search DB.");
        return;
    }
    if (record.imageFound) {
        return; // stored before: nothing to announce
    }
    const dicomDB::LookupRecord before = record;
    if (!_owner->insertInstance(*message, record)) {
        return;
    }
    std::string json;
    NSUI::UIJson::setString(json, "patientID", record.patientID);
    NSUI::UIJson::setString(json, "studyID", record.studyID);
    NSUI::UIJson::setString(json, "seriesID", record.seriesID);
    NSUI::UIJson::setString(json, "studyIDHospital", message->studyID);
    NSUI::UIJson::setString(json, "patientIDHospital", message->patientID);
    NSUI::UIJson::setString(json, "name", message->patientName);
    NSUI::UIJson::setString(json, "sex", message->sex);
    NSUI::UIJson::setString(json, "birthday", message->birthDate);
    NSUI::UIJson::setString(json, "updateTime",
                            before.patientFound ? before.patientUpdateTime : NSUI::getCurrentTimeString());
    NSUI::UIJson::setString(json, "studyDate", dicomDateText::dottedDate(message->studyDate));
    NSUI::UIJson::setString(json, "studyDesc", message->studyDescription);
    NSUI::UIJson::setString(json, "studyNumber", before.studyFound ? "0" : "1");
    NSUI::UIJson::setString(json, "seriesNumber", before.seriesFound ? "0" : "1");
    NSUI::UIJson::setString(json, "imageNumber", "1");
    NSUI::UIJson::setString(json, "dcmFolder", message->folder);
    request.setName(json);

    auto result = std::make_unique<NSUI::NSDBDataModel>();
    if (describeSeries(record.seriesID, *result)) {
        request.setResult(std::move(result));
    } else {
        NSUI::debugLog("failed to search DB.");
    }
}

bool dicomDBThread::describeSeries(const std::string& seriesID, NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel series;
    NSUI::NSDBDataModel images;
    if (!_db->select(sql::kSeries, {rowId(seriesID)}, series) || series.getRowCount() == 0 ||
        !_db->select(sql::kSeriesImageFiles, {rowId(seriesID)}, images)) {
        return false;
    }
    const std::string path = series.getValue(0, 5);
    result.addColumn(series.getValue(0, 0));
    result.addColumn(series.getValue(0, 2) + " " + series.getValue(0, 3));
    result.addColumn(series.getValue(0, 4));
    result.addColumn(path);
    result.addColumn(images.getRowCount());
    dcmSDK::dcmReader reader;
    if (images.getRowCount() > 0 && openFirstImage(path, images.getValue(0, 2), reader)) {
        result.addColumn(readTag(reader, 0x0028, 0x0011));
        result.addColumn(readTag(reader, 0x0028, 0x0010));
        result.addColumn(readTag(reader, 0x0008, 0x0080));
        const std::string modality = readTag(reader, 0x0008, 0x0060);
        result.addColumn(modality);
        result.addColumn(exposureText(reader, modality));
        result.addColumn(readTag(reader, 0x0020, 0x0011));
    }
    result.endRow();
    return true;
}
