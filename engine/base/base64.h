// Base64 with the standard alphabet (A-Z a-z 0-9 + /, "=" padding), for the
// settings store, the language table, service messages and LAN datagrams.
// Pure functions: any thread may call them.
//
// Decoding is strict: ASCII white space (line breaks included) is skipped;
// anything else outside the alphabet, a length that is not a multiple of
// four, or "=" anywhere but at the end of the last group fails. Input is read
// only within [in, in + inLength).
#pragma once

#include <string>

namespace cocos2d {

// Encodes inLength bytes into a new NUL-terminated text (*out, free() it).
// Returns the text's length; an empty input gives "" and 0. On failure
// (null arguments, input too long) returns -1 with *out null.
int base64Encode(const unsigned char* in, unsigned int inLength, char** out);
// Decodes into a new buffer (*out, free() it) that holds the bytes plus one
// NUL after them. Returns the byte count; on failure or empty input returns a
// value <= 0 with *out null.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// The same contracts, spelled as the application calls them.
int safeBase64Encode(const unsigned char* in, unsigned int inLength, char** out);
int safeBase64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Text forms: the encoding of the bytes of text; the decoded bytes (which may
// hold NULs), or "" when text is empty or not valid Base64.
std::string safeBase64EncodeString(const std::string& text);
std::string safeBase64DecodeString(const std::string& text);

} // namespace cocos2d
