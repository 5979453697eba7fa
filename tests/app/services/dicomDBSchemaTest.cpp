// The study database's schema: the exact CREATE texts of a fresh file, the
// upgrade of older files, the refusal of a file without a version row, and
// the SQLite types each column receives.
#include "StoreFixture.h"

#include "dicomDBSchema.h"

#include "DCM_MESSAGE.h"
#include "NSDBUtil.h"

#include <cstring>
#include <set>

using storetest::StoreFixture;

namespace {

// Runs the store's opening against database files in different states and reads the outcome back.
// A test either opens with no file there or first calls prepare() to leave one with chosen tables
// and rows; openDb() then creates, upgrades or refuses it. prepare() has to come before openDb(),
// since the opening is the step under test. Results are read with query(), count() and
// createText(); answers that come through callbacks are read only after settle().
class dicomDBSchemaTest : public StoreFixture
{
protected:
    // Makes the store's database file beforehand with the given statements.
    void prepare(const std::vector<std::string>& statements)
    {
        // SQLite creates a missing database file but not a missing folder, so the folder has to be
        // there before open().
        std::filesystem::create_directories(storeRoot());
        NSUI::NSDBUtil db;
        // The connection is local, so it is gone before the test calls openDb(). A failed ASSERT
        // here leaves prepare() alone: the calling test is marked as failed but runs on.
        ASSERT_TRUE(db.open(dbPath().c_str()));
        for (const std::string& statement : statements) {
            ASSERT_TRUE(db.execute(statement)) << statement;
        }
    }
    std::string createText(const std::string& table)
    {
        NSUI::NSDBDataModel model = query("select sql from sqlite_master where type='table' and name='" + table + "'");
        return model.getRowCount() == 1 ? model.getValue(0, 0) : "<none>";
    }
};

} // namespace

TEST_F(dicomDBSchemaTest, FreshFileHoldsTheStatementsAsWrittenAtVersionFour)
{
    openDb();
    ASSERT_TRUE(db()->isOpen());
    // The comparison is by exact text, so spacing counts too: the two blanks in "sex  TEXT" and
    // the missing type after studyDesc in series are part of what is expected.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"version", "create table version (ID integer primary key autoincrement,version integer)"},
        {"patient", "create table patient (ID integer primary key autoincrement,name TEXT,sex  TEXT,birthday "
                    "TEXT,patientIDHospital TEXT,updateTime TEXT)"},
        {"study", "create table study (ID integer primary key autoincrement,patientID integer,studyUID "
                  "TEXT,studyIDHospital TEXT,studyDesc TEXT,date TEXT,time TEXT,updateTime TEXT)"},
        {"series", "create table series (ID integer primary key autoincrement,studyID integer,seriesUID TEXT,date "
                   "TEXT,time TEXT,studyDesc,SeriesDesc TEXT,updateTime TEXT,path TEXT)"},
        {"image", "create table image (ID integer primary key autoincrement,seriesID integer,imageUID "
                  "TEXT,instanceID TEXT,file TEXT)"},
        {"neighbor", "create table neighbor (ID integer primary key autoincrement,device integer,ip TEXT,port "
                     "TEXT,name TEXT,saveType integer,lastTime TEXT,wifi TEXT,appid TEXT)"},
        {"favorite", "create table favorite (ID integer primary key autoincrement,type integer,message TEXT,icon "
                     "TEXT,image TEXT,valid integer,updateTime datetime,scale float)"},
        {"favoriteDetail", "create table favoriteDetail (ID integer primary key autoincrement,type integer,message "
                           "TEXT,icon TEXT,image TEXT,valid integer,updateTime datetime,scale float,favoriteID "
                           "integer not null)"},
    };
    // The prefix "create table" is 12 characters long, so substr(12) of "create table version (ID
    // ..." is " version (ID ...", and the text compared is "CREATE TABLE version (ID ...".
    for (const auto& [table, sql] : expected) {
        // SQLite keeps the text with its first two words in capitals and
        // without the closing ";".
        EXPECT_EQ(createText(table), "CREATE TABLE" + sql.substr(std::strlen("create table"))) << table;
    }
    // getValue() returns text, hence "4" and not 4. The count below shows that the version was
    // written once and not added as a second row.
    EXPECT_EQ(query("select version from version").getValue(0, 0), "4");
    EXPECT_EQ(count("version"), 1);
    // The study index keeps SQLite's rollback journal: each commit is on
    // disk before it returns.
    EXPECT_EQ(query("PRAGMA journal_mode").getValue(0, 0), "delete");
}

TEST_F(dicomDBSchemaTest, VersionTwoIsRaisedAndMissingTablesCreatedWithoutTouchingExistingOnes)
{
    // This patient table differs from today's on purpose: it has an extra oldColumn and lacks sex,
    // birthday and the rest. An upgrade that dropped, rebuilt or extended it would show in the
    // checks below.
    prepare({"create table version (ID integer primary key autoincrement,version integer);",
             "insert into version(version) values (2)",
             "create table patient (ID integer primary key autoincrement,name TEXT,oldColumn TEXT);",
             "insert into patient(name,oldColumn) values ('Kept^Patient','old')"});
    openDb();
    ASSERT_TRUE(db()->isOpen());
    EXPECT_EQ(query("select version from version").getValue(0, 0), "4");
    // SQLite rewrites the stored CREATE text when a column is added, so an unchanged text shows
    // that the table was neither altered nor made anew.
    EXPECT_EQ(createText("patient"), "CREATE TABLE patient (ID integer primary key autoincrement,name TEXT,oldColumn TEXT)");
    EXPECT_EQ(query("select name,oldColumn from patient").getValue(0, 1), "old");
    for (const char* table : {"study", "series", "image", "neighbor", "favorite", "favoriteDetail"}) {
        EXPECT_NE(createText(table), "<none>") << table;
    }
    // The join columns get their indexes on an old file too.
    const NSUI::NSDBDataModel indexes =
        query("select tbl_name,name from sqlite_master where type='index' and sql is not null order by tbl_name,name");
    // The old patient table has no patientIDHospital: its index is left out.
    ASSERT_EQ(indexes.getRowCount(), 5);
    // Rows come sorted by table and then by index name: 0 and 1 belong to image, 2 and 3 to
    // series, 4 to study. A new index on one of these tables shifts the rows after it.
    EXPECT_EQ(indexes.getValue(0, 0), "image");
    EXPECT_EQ(indexes.getValue(0, 1), "imageSeriesID");
    EXPECT_EQ(indexes.getValue(1, 1), "imageSeriesUID") << "an instance is looked up by its UID within its series";
    EXPECT_EQ(indexes.getValue(2, 1), "seriesPath") << "the start's pass finds a series folder's rows by its path";
    EXPECT_EQ(indexes.getValue(3, 1), "seriesStudyID");
    EXPECT_EQ(indexes.getValue(4, 0), "study");
}

TEST_F(dicomDBSchemaTest, AStoreOfTheEarlierSchemaGainsTheNewIndexesAndListsTheSameRows)
{
    // The tables and indexes the earlier version made, and its rows: two
    // patients with a series each, and one whose study has none.
    std::vector<std::string> earlier;
    // The tables use the current CREATE texts, so this store differs from a new one only in its
    // indexes: the four below are there, seriesPath and patientNameID are not.
    for (const dicomDBSchema::Table& table : dicomDBSchema::kTables) {
        earlier.push_back(table.createSql);
    }
    for (const char* index : {"CREATE INDEX imageSeriesID ON image(seriesID)",
                              "CREATE INDEX imageSeriesUID ON image(seriesID,imageUID)",
                              "CREATE INDEX seriesStudyID ON series(studyID)",
                              "CREATE INDEX studyPatientID ON study(patientID)"}) {
        earlier.push_back(index);
    }
    // The foreign keys rely on autoincrement counting from 1 in insert order. Studies 2 and 3
    // belong to patient 2 and study 4 to patient 3; series 1, 2 and 3 have 2, 1 and 3 images.
    for (const char* row :
         {"insert into version(version) values (4)",
          "insert into patient(name,patientIDHospital,birthday,sex,updateTime) values "
          "('Old^First','P1','19600101','F','2024-01-02 10:00:00'),('Old^Second','P2','1970','M','2024-03-04 "
          "11:00:00'),('Old^NoSeries','P3','','O','2024-05-06 12:00:00')",
          "insert into study(patientID,studyUID,studyIDHospital,studyDesc,date,time,updateTime) values "
          "(1,'1.1','S1','chest','20240102','100000','2024-01-02 10:00:00'),(2,'2.1','S2','head','20240304','110000',"
          "'2024-03-04 11:00:00'),(2,'2.2','S3','neck','20240305','110000','2024-03-05 11:00:00'),"
          "(3,'3.1','S4','none','20240506','120000','2024-05-06 12:00:00')",
          "insert into series(studyID,seriesUID,date,time,studyDesc,SeriesDesc,updateTime,path) values "
          "(1,'1.1.1','20240102','100000','chest','axial','2024-01-02 10:00:00','a/b/c/'),"
          "(2,'2.1.1','20240304','110000','head','sag','2024-03-04 11:00:00','d/e/f/'),"
          "(3,'2.2.1','20240305','110000','neck','cor','2024-03-05 11:00:00','d/g/h/')",
          "insert into image(seriesID,imageUID,instanceID,file) values (1,'1.1.1.1','1','x1'),(1,'1.1.1.2','2','x2'),"
          "(2,'2.1.1.1','1','y1'),(3,'2.2.1.1','1','z1'),(3,'2.2.1.2','2','z2'),(3,'2.2.1.3','3','z3')"}) {
        earlier.push_back(row);
    }
    // The statements run in the order they were added: tables, then indexes, then rows.
    prepare(earlier);

    openDb();
    ASSERT_TRUE(db()->isOpen());
    const NSUI::NSDBDataModel indexes = query("select name from sqlite_master where type='index' and sql is not null");
    std::set<std::string> names;
    for (int row = 0; row < indexes.getRowCount(); ++row) {
        names.insert(indexes.getValue(row, 0));
    }
    EXPECT_EQ(names.count("seriesPath"), 1u);
    EXPECT_EQ(names.count("patientNameID"), 1u);
    std::vector<std::string> listed;
    // The callback fills listed by reference, so listed has to outlive the settle() below, and is
    // read only after it.
    db()->requestPatientList([&listed](NSUI::NSDBDataModel* result) {
        for (int row = 0; row < result->getRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < result->getColumnCount(row); ++column) {
                line += result->getValue(row, column) + "|";
            }
            listed.push_back(line);
        }
    });
    settle();
    // Newest patient first. Old^NoSeries is the newest of all but has no series to show, so it is
    // left out. Old^Second shows its older series (head) and counts 2 studies, 2 series and 1 + 3
    // = 4 images. The birthday 19600101 gets dots, while the bare year 1970 stays as it is.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "2|P2|Old^Second|1970|M|2024-03-04 11:00:00|head|d/e/f/|2|2|4|",
                          "1|P1|Old^First|1960.01.01|F|2024-01-02 10:00:00|chest|a/b/c/|1|1|2|",
                      }));
}

// A version above 4 is neither lowered nor refused: 7 stays 7 and the database opens.
TEST_F(dicomDBSchemaTest, LaterVersionIsKept)
{
    prepare({"create table version (ID integer primary key autoincrement,version integer);",
             "insert into version(version) values (7)"});
    openDb();
    EXPECT_TRUE(db()->isOpen());
    EXPECT_EQ(query("select version from version").getValue(0, 0), "7");
}

TEST_F(dicomDBSchemaTest, EmptyVersionTableLeavesTheDatabaseClosedAndRefusesWork)
{
    prepare({"create table version (ID integer primary key autoincrement,version integer);"});
    openDb();
    EXPECT_FALSE(db()->isOpen());
    // The refusal comes before any table is made, so the file is left without a patient table.
    EXPECT_EQ(createText("patient"), "<none>");

    // Both requests share one flag, which is checked only after settle(): a callback that came
    // late would be missed if it were checked here.
    bool called = false;
    db()->requestPatientList([&called](NSUI::NSDBDataModel*) { called = true; });
    db()->requestFavorites([&called](NSUI::NSDBDataModel*) { called = true; });
    // On a closed database the requests are turned away at once and not queued for later. The
    // insert reports -1 where it would otherwise return a row ID.
    EXPECT_FALSE(db()->hasPendingRequests());
    EXPECT_EQ(db()->insertFavoriteCapture(writable() + "capture.png", 1.0f), -1);
    EXPECT_FALSE(db()->deletePatient("1"));

    // A record posted to a closed database is freed with its payload; the
    // AddressSanitizer build reports it otherwise.
    auto* message = new dcmSDK::DCM_MESSAGE();
    // Clearing has to come before the copy, or it would wipe the folder again. The test does not
    // delete the message, because postStoredInstance() takes it over even when the database is
    // closed.
    std::memset(message, 0, sizeof(*message));
    std::strcpy(message->folder, "p/s/se/");
    dicomDB::postStoredInstance(message);
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(recorder->patientPosts.empty());
}

TEST_F(dicomDBSchemaTest, ColumnsStoreTheTypesOfTheEarlierStatements)
{
    openDb();
    importAndSettle(cases() + "/table/1_full.dcm");
    ASSERT_EQ(db()->insertFavoriteCapture(writable() + "capture.png", 1.5f), 2); // after the marker row
    // The three tables are joined without a condition, which gives one row only because the single
    // imported file left one row in each: 1 x 1 x 1.
    const NSUI::NSDBDataModel types =
        query("select typeof(study.patientID),typeof(image.instanceID),typeof(series.studyID),"
              "typeof(image.seriesID) from study,image,series");
    ASSERT_EQ(types.getRowCount(), 1);
    EXPECT_EQ(types.getValue(0, 0), "integer");
    EXPECT_EQ(types.getValue(0, 1), "text");
    EXPECT_EQ(types.getValue(0, 2), "integer");
    EXPECT_EQ(types.getValue(0, 3), "integer");
    // Row 0 is the marker (type 3) and row 1 the capture (type 1). The scale 1.5 is exact in
    // binary, so it reads back as "1.5", and the image is stored without the writable path in
    // front.
    const NSUI::NSDBDataModel favorite = query("select typeof(scale),scale,type,image from favorite order by ID");
    ASSERT_EQ(favorite.getRowCount(), 2);
    EXPECT_EQ(favorite.getValue(0, 0), "real");
    EXPECT_EQ(favorite.getValue(0, 2), "3");
    EXPECT_EQ(favorite.getValue(1, 0), "real");
    EXPECT_EQ(favorite.getValue(1, 1), "1.5");
    EXPECT_EQ(favorite.getValue(1, 2), "1");
    EXPECT_EQ(favorite.getValue(1, 3), "capture.png");
}
