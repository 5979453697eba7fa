#include "dicomDBPatientRows.h"

#include "dicomDBStatements.h"
#include "dicomDateText.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace sql = dicomDBStatements;

namespace {

// What the patient's row shows of its series.
struct PatientSeries
{
    int shownRow = -1; // the row of the series set the patient's row shows
    int64_t seriesCount = 0;
    int64_t imageCount = 0;
    std::string studyCount;
};

} // namespace

bool dicomDBPatientRows::list(NSUI::NSDBUtil& db, NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel patients;
    NSUI::NSDBDataModel studies;
    NSUI::NSDBDataModel series;
    if (!db.select(sql::kPatients, patients) || !db.select(sql::kStudyCountsByPatient, studies) ||
        !db.select(sql::kSeriesByPatient, series)) {
        return false;
    }
    // Keyed by the patient's row ID as text, which is how all three sets
    // read it.
    std::unordered_map<std::string, PatientSeries> byPatient;
    byPatient.reserve(static_cast<size_t>(patients.getRowCount()));
    for (int row = 0; row < series.getRowCount(); ++row) {
        PatientSeries& summary = byPatient[series.getValue(row, 0)];
        if (summary.shownRow < 0) {
            summary.shownRow = row; // the set comes shown series first
        }
        ++summary.seriesCount;
        summary.imageCount += std::strtoll(series.getValue(row, 4).c_str(), nullptr, 10);
    }
    for (int row = 0; row < studies.getRowCount(); ++row) {
        const auto found = byPatient.find(studies.getValue(row, 0));
        if (found != byPatient.end()) {
            found->second.studyCount = studies.getValue(row, 1);
        }
    }
    for (int row = 0; row < patients.getRowCount(); ++row) {
        const auto found = byPatient.find(patients.getValue(row, 0));
        if (found == byPatient.end()) {
            continue; // a patient without series is not listed
        }
        const PatientSeries& summary = found->second;
        for (int column = 0; column < 3; ++column) {
            result.addColumn(patients.getValue(row, column));
        }
        result.addColumn(dicomDateText::dottedDate(patients.getValue(row, 3)));
        result.addColumn(patients.getValue(row, 4));
        for (int column = 1; column < 4; ++column) {
            result.addColumn(series.getValue(summary.shownRow, column));
        }
        result.addColumn(summary.studyCount);
        result.addColumn(std::to_string(summary.seriesCount));
        result.addColumn(std::to_string(summary.imageCount));
        result.endRow();
    }
    return true;
}
