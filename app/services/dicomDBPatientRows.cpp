#include "dicomDBPatientRows.h"

#include "dicomDBStatements.h"
#include "dicomDateText.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace sql = dicomDBStatements;

namespace {

// What the patient's row shows of its series.
struct PatientSeries
{
    // The series the row shows: the first of the patient's in the set.
    std::string updateTime;
    std::string studyDescription;
    std::string path;
    int64_t seriesCount = 0;
    int64_t imageCount = 0;
    std::string studyCount;
};

} // namespace

bool dicomDBPatientRows::list(NSUI::NSDBUtil& db, NSUI::NSDBDataModel& result)
{
    // Rows are read as SQLite steps through them, keeping only what a
    // patient's row shows: the sets hold tens of thousands of cells, and
    // copying each into a model of its own cost more than the queries.
    // Keyed by the patient's row ID, an integer: a study whose patient ID
    // is anything else (NULL, text) belongs to no listed patient.
    std::unordered_map<int64_t, PatientSeries> byPatient;
    const bool seriesRead = db.selectEach(sql::kSeriesByPatient, [&byPatient](const NSUI::NSDBUtil::Row& row) {
        if (!row.isInteger(0)) {
            return;
        }
        PatientSeries& summary = byPatient[row.getInteger(0)];
        if (summary.seriesCount++ == 0) { // the set comes shown series first
            summary.updateTime = row.getText(1);
            summary.studyDescription = row.getText(2);
            summary.path = row.getText(3);
        }
        summary.imageCount += row.getInteger(4);
    });
    if (!seriesRead) {
        return false;
    }
    const bool studiesRead =
        db.selectEach(sql::kStudyCountsByPatient, [&byPatient](const NSUI::NSDBUtil::Row& row) {
            if (!row.isInteger(0)) {
                return;
            }
            const auto found = byPatient.find(row.getInteger(0));
            if (found != byPatient.end()) {
                found->second.studyCount = row.getText(1);
            }
        });
    if (!studiesRead) {
        return false;
    }
    return db.selectEach(sql::kPatients, [&byPatient, &result](const NSUI::NSDBUtil::Row& row) {
        if (!row.isInteger(0)) {
            return;
        }
        const auto found = byPatient.find(row.getInteger(0));
        if (found == byPatient.end()) {
            return; // a patient without series is not listed
        }
        // Each patient is listed once: what its row shows moves into it.
        PatientSeries& summary = found->second;
        for (int column = 0; column < 3; ++column) {
            result.addColumn(std::string(row.getText(column)));
        }
        result.addColumn(dicomDateText::dottedDate(std::string(row.getText(3))));
        result.addColumn(std::string(row.getText(4)));
        result.addColumn(std::move(summary.updateTime));
        result.addColumn(std::move(summary.studyDescription));
        result.addColumn(std::move(summary.path));
        result.addColumn(std::move(summary.studyCount));
        result.addColumn(std::to_string(summary.seriesCount));
        result.addColumn(std::to_string(summary.imageCount));
        result.endRow();
    });
}
