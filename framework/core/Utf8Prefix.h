// utf8Prefix: the longest start of a UTF-8 text that fits in a number of
// bytes without splitting a character, for labels that show a fixed number
// of bytes of a name or description. Bytes that are not UTF-8 count as one
// character each, so a legacy text is still cut at the limit. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace NSUI {

std::string utf8Prefix(const std::string& text, size_t maxBytes);

// The same prefix followed by "…" when the text was cut, so that a cut name
// ("Müller^Jö…") is not taken for a whole one; the text itself when it fits.
std::string utf8Shortened(const std::string& text, size_t maxBytes);

} // namespace NSUI
