// dcmMessageId: the ids the library passes to the message hook
// (dcmCallbacks::message, MsgCallback). The values are fixed by the library's
// contract with the application; the hook's signature keeps `unsigned int`.
// Values only: no owner, any thread.
//
// Where an id reaches the application under a notification of another name:
// GET_STARTED (9, "retrieve started", text = the series UID) is posted as
// 2005 `NOTIFY_DCM_GET_FAILED`, and GET_SERIES_FOLDER (8) goes out twice, as
// 2026 `NOTIFY_APP_MESSAGE` and then as 2008 `NOTIFY_DCM_MESSAGE_8`.
#pragma once

namespace dcmSDK {

enum class dcmMessageId : unsigned int
{
    SEND_PROGRESS = 0,      // JSON "taskID", "value" (percent)
    SEND_DONE = 1,          // JSON "taskID": every instance of the task stored
    SEND_FAILED = 2,        // JSON "taskID": the task failed or was refused
    INSTANCE_STORED = 3,    // the text is a DCM_MESSAGE record the hook takes over
    ECHO_REPLY = 4,         // JSON "ok", "appid", "ip", "port", "name"
    FIND_RESULT = 5,        // query answer text
    FIND_FAILED = 6,        // query failure text
    GET_PROGRESS = 7,       // "seriesUID|remaining|completed|failed|warning"
    GET_SERIES_FOLDER = 8,  // folder the retrieved series was written to
    GET_STARTED = 9,        // the series UID whose retrieve began
    GET_READY = 10,         // "name(series number,modality)" of a complete series
    GET_ERROR = 11,         // the retrieve's fields, joined
};

constexpr dcmMessageId kLastMessageId = dcmMessageId::GET_ERROR;

constexpr unsigned int toUint(dcmMessageId id)
{
    return static_cast<unsigned int>(id);
}

} // namespace dcmSDK
