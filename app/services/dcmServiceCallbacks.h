// The application's handlers for the DICOM library's five hooks: the launch
// registers them, in this order, with dcmSDK::setLogCallback, setMsgCallback,
// setgb2utf8Callback, setReadFileCallback and setSavePngCallback.
// Threads: the library calls them from its own threads; each is safe there
// (the message handler only posts to the notification centre).
#pragma once

// The engine log, "%s" of the text.
void dcmLogCallback(const char* text);
// One queued notification per library message (ids 0-11; others ignored):
// 0 -> 2013 (uintValue task id, floatValue percent, stringValue the text),
// 1 -> 2014 and 2 -> 2015 (broadcast of the task id), 3 -> 2017 (the record,
// whose ownership passes here), 4 -> 2003, 5 -> 2009, 6 -> 2010, 7 -> 2004,
// 8 -> 2026 then 2008, 9 -> 2005, 10 -> 2006, 11 -> 2007.
void dcmMessageCallback(unsigned int id, const char* text);
// The 8-bit code-page text as UTF-8, cut to size - 1 bytes at a character
// boundary and NUL-terminated; the whole destination is zeroed first.
void dcmGb2Utf8Callback(const char* source, char* destination, int size);
// The file in a new[] buffer (NUL-terminated), null when unreadable.
char* dcmReadFileCallback(const char* path, int& size, bool bytes);
// An 8-bit RGB PNG, rows top-down with a stride of width * 3 bytes. False
// when the file cannot be opened or libpng fails; the file is then closed
// and libpng's structures freed.
bool dcmSavePngCallback(int width, int height, const unsigned char* rgb, const char* path);
