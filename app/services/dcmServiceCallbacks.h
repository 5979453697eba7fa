// The application's handlers for the DICOM library's five hooks: the launch
// registers them, in this order, with dcmSDK::setLogCallback, setMsgCallback,
// setgb2utf8Callback, setReadFileCallback and setSavePngCallback.
// Threads: the library calls them from its own threads; each is safe there
// (the message handler only posts to the notification centre).
//
// Notification ids written by number above and below: 2006 `NOTIFY_DCM_GET_READY`,
// 2009 `NOTIFY_DCM_FIND_RESULT`.
#pragma once

// The engine log, "%s" of the text.
void dcmLogCallback(const char* text);
// One queued notification per library message (a dcmSDK::dcmMessageId; other
// ids ignored):
// SEND_PROGRESS (0) -> 2013 `NOTIFY_DCM_TASK_MESSAGE_0` (uintValue task id,
//   floatValue percent, stringValue the text),
// SEND_DONE (1) -> 2014 `NOTIFY_DCM_TASK_MESSAGE_1` (broadcast of the task
//   id), SEND_FAILED (2) -> 2015 `NOTIFY_DCM_TASK_MESSAGE_2` (uintValue task
//   id, stringValue the reason in plain words),
// INSTANCE_STORED (3) -> 2017 `NOTIFY_DICOM_FILE_RECEIVED` (the record, whose
//   ownership passes here),
// ECHO_REPLY (4) -> 2003 `NOTIFY_DCM_ECHO_REPLY`, FIND_RESULT (5) -> 2009
//   `NOTIFY_DCM_FIND_RESULT`, FIND_FAILED (6) -> 2010 `NOTIFY_DCM_FIND_FAILED`,
// GET_PROGRESS (7) -> 2004 `NOTIFY_DCM_GET_PROGRESS`,
// GET_SERIES_FOLDER (8) -> 2026 `NOTIFY_APP_MESSAGE` then 2008 `NOTIFY_DCM_MESSAGE_8`,
// GET_STARTED (9) -> 2005 `NOTIFY_DCM_GET_FAILED`, GET_READY (10) -> 2006
//   `NOTIFY_DCM_GET_READY`, GET_ERROR (11) -> 2007 `NOTIFY_DCM_GET_ERROR`.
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
