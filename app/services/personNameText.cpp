/*
 * Splits a stored name into its "=" forms, then each form into its "^" components, and returns the
 * first form that leaves something to show.
 */
#include "personNameText.h"

#include <vector>

namespace personNameText {

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Keeps empty parts, so positions stay true: "Doe^^Q" gives "Doe", "" and "Q". There is always at
// least one part, which lets displayForm() read components[0] unchecked.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string displayForm(const std::string& form)
{
    const std::vector<std::string> components = split(form, '^');
    std::string others;
    for (size_t i = 1; i < components.size(); ++i) {
        const std::string part = trimmed(components[i]);
        if (!part.empty()) {
            others += (others.empty() ? "" : " ") + part;
        }
    }
    const std::string family = trimmed(components[0]);
    // With one side empty, joining the two yields the other side alone, without a stray comma.
    if (family.empty() || others.empty()) {
        return family + others;
    }
    return family + ", " + others;
}

} // namespace

std::string display(const std::string& stored)
{
    for (const std::string& form : split(stored, '=')) {
        std::string shown = displayForm(form);
        if (!shown.empty()) {
            return shown;
        }
    }
    return std::string();
}

} // namespace personNameText
