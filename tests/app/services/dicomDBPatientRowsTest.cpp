// The patient list request on libraries written row by row: its answer
// against the four statements per patient it was once answered with (kept
// here as the oracle), on hand-made edge cases and on a seeded random
// library full of ties, and the query plans of the statements it runs.
// test-labels: threads
#include "StoreFixture.h"

#include "dicomDBPatientRows.h"
#include "dicomDBStatements.h"
#include "dicomDateText.h"

#include <cstdint>
#include <random>

using storetest::StoreFixture;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows toRows(const NSUI::NSDBDataModel& model)
{
    Rows rows;
    for (int row = 0; row < model.getRowCount(); ++row) {
        std::vector<std::string> columns;
        for (int column = 0; column < model.getColumnCount(row); ++column) {
            columns.push_back(model.getValue(row, column));
        }
        rows.push_back(columns);
    }
    return rows;
}

// The patient list as it was answered before: the patients, then for each one
// its series (the first one shown) and its three counts.
Rows perPatientAnswer(NSUI::NSDBUtil& db)
{
    NSUI::NSDBDataModel patients;
    NSUI::NSDBDataModel series;
    NSUI::NSDBDataModel count;
    Rows rows;
    EXPECT_TRUE(db.select("select ID,patientIDHospital,name,birthday,sex from patient order by updateTime desc",
                          patients));
    for (int row = 0; row < patients.getRowCount(); ++row) {
        const int64_t id = std::strtoll(patients.getValue(row, 0).c_str(), nullptr, 10);
        EXPECT_TRUE(db.select("select series.updateTime,series.studyDesc,path from patient,study,series where "
                              "patient.ID=study.patientID and study.ID=series.studyID and patient.ID=? order by "
                              "series.updateTime",
                              {id}, series));
        if (series.getRowCount() == 0) {
            continue;
        }
        std::vector<std::string> columns = {patients.getValue(row, 0), patients.getValue(row, 1),
                                            patients.getValue(row, 2),
                                            dicomDateText::dottedDate(patients.getValue(row, 3)),
                                            patients.getValue(row, 4), series.getValue(0, 0),
                                            series.getValue(0, 1), series.getValue(0, 2)};
        for (const char* statement :
             {"select count() from patient,study where patient.ID=study.patientID and patient.ID=?",
              "select count() from patient,study,series where patient.ID=study.patientID and "
              "study.ID=series.studyID and patient.ID=?",
              "select count() from patient,study,series,image where patient.ID=study.patientID and "
              "study.ID=series.studyID and image.seriesID=series.ID and patient.ID=?"}) {
            EXPECT_TRUE(db.select(statement, {id}, count));
            columns.push_back(count.getRowCount() > 0 ? count.getValue(0, 0) : std::string());
        }
        rows.push_back(columns);
    }
    return rows;
}

class dicomDBPatientRowsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        openDb();
        ASSERT_TRUE(db()->isOpen());
        ASSERT_TRUE(writer.open(dbPath().c_str()));
    }

    // Row writers on a second connection; each returns the new row ID.
    int64_t patient(const std::string& name, const std::string& id, const NSUI::NSDBUtil::Parameter& updateTime,
                    const std::string& birthday = "19600101", const std::string& sex = "F")
    {
        return insert("insert into patient(name,patientIDHospital,birthday,sex,updateTime) values (?,?,?,?,?)",
                      {name, id, birthday, sex, updateTime});
    }
    int64_t study(int64_t patientID, const std::string& desc)
    {
        return insert("insert into study(patientID,studyUID,studyDesc,updateTime) values (?,?,?,?)",
                      {patientID, "1.2." + desc, desc, "2024-01-01 00:00:00"});
    }
    int64_t series(int64_t studyID, const NSUI::NSDBUtil::Parameter& updateTime, const std::string& desc,
                   const std::string& path, int images)
    {
        const int64_t id =
            insert("insert into series(studyID,seriesUID,studyDesc,updateTime,path) values (?,?,?,?,?)",
                   {studyID, "1.3." + path, desc, updateTime, path});
        for (int i = 0; i < images; ++i) {
            insert("insert into image(seriesID,imageUID,instanceID,file) values (?,?,?,?)",
                   {id, path + "." + std::to_string(i), std::to_string(i + 1), "IM" + std::to_string(i)});
        }
        return id;
    }
    int64_t insert(const std::string& statement, const std::vector<NSUI::NSDBUtil::Parameter>& values)
    {
        EXPECT_TRUE(writer.execute(statement, values)) << statement;
        NSUI::NSDBDataModel id;
        EXPECT_TRUE(writer.select("select last_insert_rowid()", id));
        return std::strtoll(id.getValue(0, 0).c_str(), nullptr, 10);
    }

    Rows request()
    {
        Rows rows;
        db()->requestPatientList([&rows](NSUI::NSDBDataModel* model) { rows = toRows(*model); });
        settle();
        return rows;
    }

    NSUI::NSDBUtil writer;
};

} // namespace

TEST_F(dicomDBPatientRowsTest, EdgeCasesAnswerAsThePerPatientStatementsDid)
{
    const char* t0 = "2024-03-01 10:00:00";
    const char* t1 = "2024-03-01 10:00:01";
    writer.execute("begin");
    // Two patients with one name and one ID, updated in the same second.
    const int64_t twinA = patient("Same^Name", "PID1", t1);
    const int64_t twinB = patient("Same^Name", "PID1", t1, "1960", "M");
    series(study(twinA, "A"), t0, "A desc", "p/a/s1", 2);
    series(study(twinB, "B"), t0, "B desc", "p/b/s1", 3);
    // Nothing to show: no studies; a study without series.
    patient("No^Studies", "PID2", t1);
    study(patient("Empty^Study", "PID3", t0), "E");
    // A study without series beside one with: counted among the studies. Its
    // series tie on the oldest time across two studies, and the later
    // study's series was written first: the earlier study's is shown.
    const int64_t mixed = patient("Mixed^Case", "PID4", t0, "");
    const int64_t early = study(mixed, "M1");
    const int64_t late = study(mixed, "M2");
    study(mixed, "M3 empty");
    series(late, t0, "late first", "p/m/late", 1);
    series(early, t1, "early newer", "p/m/newer", 4);
    series(early, t0, "early tie", "p/m/tie", 0);
    // A series never stamped sorts before every time.
    const int64_t unstamped = patient("Unstamped^Series", "PID5", nullptr, "2001-02-03");
    const int64_t unstampedStudy = study(unstamped, "U");
    series(unstampedStudy, t0, "stamped", "p/u/stamped", 1);
    series(unstampedStudy, nullptr, "unstamped", "p/u/unstamped", 2);
    // A study of a patient that no longer exists.
    series(study(9999, "orphan"), t0, "orphan", "p/o/s", 5);
    writer.execute("commit");

    const Rows answer = request();
    NSUI::NSDBUtil oracle;
    ASSERT_TRUE(oracle.open(dbPath().c_str()));
    const Rows expected = perPatientAnswer(oracle);
    ASSERT_EQ(expected.size(), 4u) << "the oracle lists the twins, the mixed case and the unstamped series";
    EXPECT_EQ(answer, expected);
    for (const auto& row : answer) {
        EXPECT_EQ(row.size(), static_cast<size_t>(dicomDBPatientRows::kColumns));
    }
    // What the oracle says, spelled out, so that both cannot be wrong alike.
    auto rowOf = [&answer](const std::string& name) {
        for (const auto& row : answer) {
            if (row.size() > 2 && row[2] == name) {
                return row;
            }
        }
        return std::vector<std::string>();
    };
    EXPECT_EQ(rowOf("Mixed^Case"), (std::vector<std::string>{std::to_string(mixed), "PID4", "Mixed^Case", "", "F", t0,
                                                              "early tie", "p/m/tie", "3", "3", "5"}));
    EXPECT_EQ(rowOf("Unstamped^Series")[6], "unstamped");
    EXPECT_EQ(rowOf("Unstamped^Series")[5], "None");
}

TEST_F(dicomDBPatientRowsTest, ARandomLibraryFullOfTiesAnswersAsThePerPatientStatementsDid)
{
    std::mt19937 random(20261213);
    const std::vector<NSUI::NSDBUtil::Parameter> times = {nullptr, "2024-03-01 10:00:00", "2024-03-01 10:00:00",
                                                          "2024-03-01 10:00:01", "2024-02-29 23:59:59"};
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    writer.execute("begin");
    std::vector<int64_t> patients;
    for (int p = 0; p < 150; ++p) {
        patients.push_back(patient("P" + std::to_string(p % 120), "ID" + std::to_string(p % 90),
                                   times[pick(times.size())], "1960010" + std::to_string(p % 10)));
    }
    // Studies and series land on random patients and studies, so that row IDs
    // interleave across patients as a library received over time does.
    std::vector<int64_t> studies;
    for (int s = 0; s < 300; ++s) {
        studies.push_back(study(patients[pick(patients.size())], "S" + std::to_string(s)));
    }
    for (int r = 0; r < 700; ++r) {
        series(studies[pick(studies.size())], times[pick(times.size())], "D" + std::to_string(r),
               "p/" + std::to_string(r) + "/s", static_cast<int>(pick(4)));
    }
    writer.execute("commit");

    const Rows answer = request();
    NSUI::NSDBUtil oracle;
    ASSERT_TRUE(oracle.open(dbPath().c_str()));
    const Rows expected = perPatientAnswer(oracle);
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(answer, expected);
}

TEST_F(dicomDBPatientRowsTest, NoStatementOfTheRequestReadsTheWholeSeriesOrImageTable)
{
    for (const char* statement : dicomDBStatements::kPatientListStatements) {
        NSUI::NSDBDataModel plan = query(std::string("explain query plan ") + statement);
        ASSERT_GT(plan.getRowCount(), 0) << statement;
        for (int row = 0; row < plan.getRowCount(); ++row) {
            const std::string step = plan.getValue(row, 3);
            EXPECT_EQ(step.find("SCAN image"), std::string::npos) << statement << "\n" << step;
            EXPECT_EQ(step.find("SCAN series"), std::string::npos) << statement << "\n" << step;
        }
    }
}
