// dcmServer::getDicomFolder: the store's series folder is always exactly
// <patient>/<study>/<series>, safe as a path and one-to-one on its inputs,
// so that deleting two levels above a series never reaches the store root.
// Also the stored-instance record's fixed layout.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>

using dcmSDK::dcmServer;
using namespace dcmtest;

namespace {

std::vector<std::string> components(const std::string& folder)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash = folder.find('/'); ; slash = folder.find('/', start)) {
        parts.push_back(folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

std::string folderOf(const char* name, const char* id, const char* study, const char* series)
{
    char out[dcmServer::folderSize];
    std::memset(out, 'x', sizeof(out));
    EXPECT_TRUE(dcmServer::getDicomFolder(name, id, study, series, out));
    return out;
}

void expectSafeShape(const std::string& folder, const std::string& what)
{
    EXPECT_LE(folder.size(), 1023u) << what;
    const std::vector<std::string> parts = components(folder);
    ASSERT_EQ(parts.size(), 3u) << what << " -> " << folder;
    for (const std::string& part : parts) {
        EXPECT_FALSE(part.empty()) << what << " -> " << folder;
        EXPECT_NE(part[0], '.') << what << " -> " << folder;
        EXPECT_EQ(part.find('\\'), std::string::npos) << what;
        for (unsigned char c : part)
            EXPECT_GE(c, 0x20) << what << " -> control character in " << folder;
        EXPECT_NE(part.find_first_not_of('.'), std::string::npos) << what;
        EXPECT_EQ(part.find(".."), std::string::npos) << what << " -> " << folder;
        EXPECT_NE(part.back(), '.') << what << " -> " << folder;
    }
}

TEST(dcmServerTest, hostileInputsStillGiveThreeSafeComponents)
{
    const std::string longText(5000, 'A');
    struct Case
    {
        const char* name;
        const char* id;
        const char* study;
        const char* series;
    } cases[] = {
        {"Doe^John", "12345", "1.2.840.113619.2.55.3", "1.2.840.113619.2.55.3.4"},
        {"../../..", "..", "..", "."},
        {"/etc/passwd", "/", "/", "a/b/c"},
        {"", "", "", ""},
        {nullptr, nullptr, nullptr, nullptr},
        {"ANONYMOUS", "EmptyID", "unknownStudy", "unknownSeries"},
        {"tab\there\nnew\x01line", "\x7f\x1b", ".hidden", "..."},
        {"\xC2\x85next\xC2\x9f", "\xff\xfe\xfd", "1.2.3\\4", "C:\\Windows"},
        {"\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C", "ID", ".1.2", "1..2"},
        {"Doe..^..John", "..ID..", "1.2.", "a/../b"},
        {longText.c_str(), longText.c_str(), longText.c_str(), longText.c_str()},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name ? c.name : "(null)") + " / " + (c.series ? c.series : "(null)");
        expectSafeShape(folderOf(c.name, c.id, c.study, c.series), what);
    }
    EXPECT_FALSE(dcmServer::getDicomFolder("a", "b", "1", "2", nullptr));
}

TEST(dcmServerTest, componentsAreOneToOneOnTheirInputs)
{
    // Many patients share the ID "EmptyID"; names differing in one character,
    // in punctuation only, or split differently between name and ID, differ.
    const std::vector<std::pair<std::string, std::string>> patients = {
        {"Doe^John", "EmptyID"}, {"Doe^Joan", "EmptyID"}, {"Doe John", "EmptyID"}, {"Doe_John", "EmptyID"},
        {"Doe^John", "EmptyI"},  {"Doe^Joh", "nEmptyID"}, {"ANONYMOUS", "EmptyID"}, {"anonymous", "EmptyID"},
        {"", "EmptyID"},         {"EmptyID", ""},         {"Doe/John", "EmptyID"},
    };
    std::set<std::string> seen;
    for (const auto& patient : patients) {
        const std::string folder = folderOf(patient.first.c_str(), patient.second.c_str(), "1.2", "1.2.3");
        EXPECT_TRUE(seen.insert(components(folder)[0]).second) << patient.first << " / " << patient.second;
    }
    EXPECT_EQ(folderOf("Doe^John", "EmptyID", "1.2", "1.2.3"), folderOf("Doe^John", "EmptyID", "1.2", "1.2.3"));

    const std::string plain = folderOf("P", "1", "1.2.840.10008.5", "1.2.840.10008.6");
    EXPECT_EQ(components(plain)[1], "1.2.840.10008.5") << "a plain UID is kept readable";
    EXPECT_EQ(components(plain)[2], "1.2.840.10008.6");
    EXPECT_NE(components(folderOf("P", "1", "1.2/3", "x"))[1], components(folderOf("P", "1", "1.2_3", "x"))[1]);
    EXPECT_NE(components(folderOf("P", "1", "s", "unknownSeries"))[2],
              components(folderOf("P", "1", "s", "unknownseries"))[2]);
}

TEST(dcmServerTest, foldersStayUnderTheStoreRoot)
{
    TempDir root;
    const char* hostile[] = {"../../..", "/", "..", "."};
    for (const char* text : hostile) {
        const std::string folder = folderOf(text, text, text, text);
        const std::filesystem::path series = std::filesystem::path(root.path()) / folder;
        std::filesystem::create_directories(series);
        const std::filesystem::path patient = series.parent_path().parent_path();
        const std::string canonicalRoot = std::filesystem::canonical(root.path()).string();
        const std::string canonicalPatient = std::filesystem::canonical(patient).string();
        EXPECT_EQ(std::filesystem::canonical(patient.parent_path()).string(), canonicalRoot)
            << "two levels above the series is a patient folder directly under the root: " << folder;
        EXPECT_NE(canonicalPatient, canonicalRoot) << folder;
    }
}

TEST(dcmServerTest, storedInstanceRecordHasItsFixedLayout)
{
    EXPECT_EQ(sizeof(dcmSDK::DCM_MESSAGE), 6144u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, studyUID), 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, patientName), 11u * 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, instanceNumber), 15u * 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, fileName), 4096u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, folder), 5120u);
}

} // namespace
