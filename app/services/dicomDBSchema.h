// dicomDBSchema: the tables of the study database ("dicomDB" in the store
// root) and the one step that opens and upgrades it. The CREATE texts are the
// schema as every earlier store holds it, quirks included (the double blank
// in "sex  TEXT", the untyped studyDesc of series, "SeriesDesc"): a table is
// created only when missing and never altered.
//
// Threads: openAndUpgrade runs once, on the main loop, before the worker gets
// the connection.
#pragma once

#include <string>

namespace NSUI {
class NSDBUtil;
}

class dicomDBSchema
{
public:
    static constexpr int kVersion = 4;
    static constexpr const char* kFileName = "dicomDB";

    struct Table
    {
        const char* name;
        const char* createSql;
    };
    // version first, then the tables in the order they are created.
    static const Table kTables[8];
    // Indexes on the columns that join image to series, series to study and
    // study to patient, and on what an instance and a series folder are
    // found by: without them every lookup of an instance, every image count
    // and the start's look at each series folder scans a whole table, which a
    // store of 100,000 images feels on each file. Created when missing, on
    // old files too; the tables and the version stay as they are.
    static const char* const kIndexes[6];

    // Opens the file and brings it to kVersion: a version table that exists
    // is read (no row: failure) and raised when below kVersion, never
    // lowered; a missing one is created with kVersion; then every missing
    // table and index is created (an index that cannot be, on a table of an
    // earlier version without its column, is left out). False, with a
    // debug-log line naming the step, when any other step fails; the
    // connection may then be open but must not be used.
    static bool openAndUpgrade(NSUI::NSDBUtil& db, const std::string& path);
};
