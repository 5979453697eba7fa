/*
 * Merges the results of several imports and sums up their skipped entries.
 */
#include "importResult.h"

void importResult::add(const importResult& other)
{
    imported += other.imported;
    alreadyPresent += other.alreadyPresent;
    notDicom += other.notDicom;
    failed += other.failed;
    notTried += other.notTried;
    // Must run before diskFull is updated below: a disk-full reason replaces an earlier one only
    // while this result has not yet met a full disk itself.
    if (firstFailure.empty() || (other.diskFull && !diskFull)) {
        if (!other.firstFailure.empty()) {
            firstFailure = other.firstFailure;
        }
    }
    diskFull = diskFull || other.diskFull;
    for (const auto& [reason, count] : other.skipped) {
        skipped[reason] += count;
    }
    archives.insert(archives.end(), other.archives.begin(), other.archives.end());
}

int importResult::skippedCount() const
{
    int total = 0;
    for (const auto& entry : skipped) {
        total += entry.second;
    }
    return total;
}
