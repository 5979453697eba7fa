/*
 * Opens the database file and brings it to the current layout in a fixed order: the version row,
 * then the tables, then the indexes. The version number selects no migration steps; which tables
 * get created depends on what isTableExist finds, so the same pass serves a new file and an old
 * one. A failure in the version or table steps ends the open, while a failed index is only logged.
 */
#include "dicomDBSchema.h"

#include "DebugLog.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"

#include <cstdlib>

// Position matters: createVersion takes entry 0 and openAndUpgrade loops from 1, so version must
// stay first. A column added to a text here reaches only files that still lack the table.
const dicomDBSchema::Table dicomDBSchema::kTables[8] = {
    {"version", "create table version (ID integer primary key autoincrement,version integer);"},
    {"patient", "create table patient (ID integer primary key autoincrement,name TEXT,sex  TEXT,birthday "
                "TEXT,patientIDHospital TEXT,updateTime TEXT);"},
    {"study", "create table study (ID integer primary key autoincrement,patientID integer,studyUID "
              "TEXT,studyIDHospital TEXT,studyDesc TEXT,date TEXT,time TEXT,updateTime TEXT);"},
    {"series", "create table series (ID integer primary key autoincrement,studyID integer,seriesUID TEXT,date "
               "TEXT,time TEXT,studyDesc,SeriesDesc TEXT,updateTime TEXT,path TEXT);"},
    {"image", "create table image (ID integer primary key autoincrement,seriesID integer,imageUID TEXT,instanceID "
              "TEXT,file TEXT);"},
    {"neighbor", "create table neighbor (ID integer primary key autoincrement,device integer,ip TEXT,port TEXT,name "
                 "TEXT,saveType integer,lastTime TEXT,wifi TEXT,appid TEXT);"},
    {"favorite", "create table favorite (ID integer primary key autoincrement,type integer,message TEXT,icon "
                 "TEXT,image TEXT,valid integer,updateTime datetime,scale float);"},
    {"favoriteDetail", "create table favoriteDetail (ID integer primary key autoincrement,type integer,message "
                       "TEXT,icon TEXT,image TEXT,valid integer,updateTime datetime,scale float,favoriteID integer "
                       "not null);"},
};

// For scale: without imageSeriesUID, storing 1,000 images into one series would read 0 + 1 + ... +
// 999 = 499,500 image rows just to find that each one is new.
const char* const dicomDBSchema::kIndexes[6] = {
    "CREATE INDEX IF NOT EXISTS imageSeriesID ON image(seriesID)",
    // Every stored instance is looked up by its UID within its series: without
    // it, each lookup reads the whole series and a long series costs its
    // square.
    "CREATE INDEX IF NOT EXISTS imageSeriesUID ON image(seriesID,imageUID)",
    "CREATE INDEX IF NOT EXISTS seriesStudyID ON series(studyID)",
    "CREATE INDEX IF NOT EXISTS studyPatientID ON study(patientID)",
    // The start's pass finds the rows of each series folder by its path.
    "CREATE INDEX IF NOT EXISTS seriesPath ON series(path)",
    // Every stored instance first finds its patient by name and ID.
    "CREATE INDEX IF NOT EXISTS patientNameID ON patient(name,patientIDHospital)",
};

namespace {

bool upgradeVersion(NSUI::NSDBUtil& db, const std::string& path)
{
    NSUI::NSDBDataModel model;
    if (!db.select("select version from version", model) || model.getRowCount() == 0) {
        NSUI::debugLog("failed to create dicomdb: %s has no readable schema version", path.c_str());
        return false;
    }
    // atoi gives 0 for text that is not a number, which counts as older and is raised. With
    // kVersion at 4, a stored 3 becomes 4, while a stored 5 is left alone and still opens.
    const int stored = std::atoi(model.getValue(0, 0).c_str());
    if (stored >= dicomDBSchema::kVersion) {
        return true;
    }
    if (!db.execute("update version set version=?", {dicomDBSchema::kVersion})) {
        NSUI::debugLog("failed to create dicomdb: raising %s from version %d", path.c_str(), stored);
        return false;
    }
    return true;
}

bool createVersion(NSUI::NSDBUtil& db, const std::string& path)
{
    const dicomDBSchema::Table& version = dicomDBSchema::kTables[0];
    if (!db.createTable(version.createSql, version.name) ||
        !db.execute("insert into version(version) values (?)", {dicomDBSchema::kVersion})) {
        NSUI::debugLog("failed to create dicomdb: version table of %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool dicomDBSchema::openAndUpgrade(NSUI::NSDBUtil& db, const std::string& path)
{
    if (!db.open(path.c_str())) {
        NSUI::debugLog("failed to create dicomdb: cannot open %s", path.c_str());
        return false;
    }
    const bool versioned = db.isTableExist(kTables[0].name) ? upgradeVersion(db, path) : createVersion(db, path);
    if (!versioned) {
        return false;
    }
    // Runs whatever version was stored, so raising the number before the tables exist loses
    // nothing: if a create fails here, the next open finds version 4 already and still makes the
    // missing tables.
    for (size_t i = 1; i < sizeof(kTables) / sizeof(kTables[0]); ++i) {
        if (db.isTableExist(kTables[i].name)) {
            continue;
        }
        if (!db.createTable(kTables[i].createSql, kTables[i].name)) {
            NSUI::debugLog("failed to create dicomdb: table %s of %s", kTables[i].name, path.c_str());
            return false;
        }
    }
    // An index only speeds the store up: a table of an earlier version that
    // lacks its column keeps working without it.
    for (const char* index : kIndexes) {
        // IF NOT EXISTS makes this a no-op for an index already there, so it can run at each open.
        // It comes after the tables because an index needs its table.
        if (!db.execute(index)) {
            NSUI::debugLog("dicomDB: \"%s\" failed on %s; the store works without it, more slowly", index,
                           path.c_str());
        }
    }
    return true;
}
