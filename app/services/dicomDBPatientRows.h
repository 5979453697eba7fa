// dicomDBPatientRows: the answer to the patient list request, one row per
// patient that has a series, newest patient first: row ID, patient ID, name,
// dotted birth date, sex; the update time, study description and folder of
// the series updated longest ago; the study, series and image counts (11
// columns). It reads three sets (the patients, the study counts, every
// series with its image count; dicomDBStatements::kPatientListStatements), so
// its cost follows the rows, not the patients times a statement each.
//
// Threads: the database's worker, under the database lock.
#pragma once

namespace NSUI {
class NSDBDataModel;
class NSDBUtil;
} // namespace NSUI

class dicomDBPatientRows
{
public:
    static constexpr int kColumns = 11;

    // Appends the rows to result; false when a statement failed (result may
    // then hold some rows: the caller empties it).
    static bool list(NSUI::NSDBUtil& db, NSUI::NSDBDataModel& result);
};
