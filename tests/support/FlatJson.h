// FlatJson: the test's own reader of the flat JSON objects that the online
// services send and receive, independent of the UIJson under test: members
// in the order written, string values unescaped, so a test can check key
// order and that an odd value arrived as one value.
//
// Any thread; no state.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using FlatJsonMembers = std::vector<std::pair<std::string, std::string>>;

// The members of a flat object whose values are strings, numbers, true,
// false or null (kept as their text). False, with error set, for anything
// else: nesting, a bad escape, text after the closing brace.
bool parseFlatJson(const std::string& text, FlatJsonMembers& members, std::string& error);

// The keys of the members, in order.
std::vector<std::string> flatJsonKeys(const FlatJsonMembers& members);

// The value of the first member of that key, "<absent>" when there is none.
std::string flatJsonValue(const FlatJsonMembers& members, const std::string& key);

} // namespace testing_support
