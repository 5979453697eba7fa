// NotificationIds: the one table of notification ids that every subsystem
// posts and observes through NSNotificationCenter. Constants only: any
// thread may use them.
//
// Ranges: 1001-1007 framework and shell events, 2000-2036 events of the
// imaging, database, network and browsing parts, 9001-9113 viewer commands
// and viewer events. The centre keeps an id in 16 bits, so every id must stay
// below 65536; the check at the end of this file refuses a table that breaks
// that or that gives one number to two constants.
//
// Each line says what the id means and which field of NSNotificationData
// carries its value. "JSON" means getStringValue() holds a flat JSON text.
// Some ids carry a second meaning where the viewers, the database and the
// browsing screens post them; such lines give both, marked "Also:".
#pragma once

#include <cstddef>

namespace NSUI {

// Framework and shell events.
constexpr unsigned int NOTIFY_ACTIVITY_PROGRESS = 1001;   // spinner progress number; intValue
constexpr unsigned int NOTIFY_ACTIVITY_TEXT = 1002;       // spinner message; stringValue
constexpr unsigned int NOTIFY_SHARE_STATE = 1003;         // indicator button pressed (sender = indicator, no data): cancels the zip being built
constexpr unsigned int NOTIFY_CAPTURE_SAVED = 1004;       // screen capture written; stringValue = path
constexpr unsigned int NOTIFY_UPDATE_DOWNLOAD = 1005;     // download a newer package; stringValue = address
constexpr unsigned int NOTIFY_OPEN_URL = 1006;            // open an address with the platform; stringValue
constexpr unsigned int NOTIFY_FAVORITES_CHANGED = 1007;   // a favourite was stored; stringValue (acted on only when not empty)

// Imaging, database, network and browsing events. 2022-2024 and 2031 are unused.
constexpr unsigned int NOTIFY_SERIES_LOADED = 2000;       // viewer screen's series load finished; no data on success, intValue -1 on failure
constexpr unsigned int NOTIFY_STUDY_THUMBNAILS_READY = 2001;  // series thumbnails of a study written. Also: a stored instance entered the study database; JSON record plus the series row model
constexpr unsigned int NOTIFY_PATIENT_THUMBNAILS_READY = 2002; // thumbnails written, patient rows refresh. Also: a stored instance entered the study database; JSON record
constexpr unsigned int NOTIFY_DCM_ECHO_REPLY = 2003;      // DICOM echo answered; JSON "ok", "appid", "ip", "port", "name"
constexpr unsigned int NOTIFY_DCM_GET_PROGRESS = 2004;    // retrieve progress; stringValue = "seriesUID|remaining|completed|failed|warning" (no task id)
constexpr unsigned int NOTIFY_DCM_GET_FAILED = 2005;      // a retrieve failed; stringValue. Also: retrieval began for the series whose instance UID is stringValue
constexpr unsigned int NOTIFY_DCM_GET_READY = 2006;       // retrieved series complete; stringValue = its name
constexpr unsigned int NOTIFY_DCM_GET_ERROR = 2007;       // retrieve error; stringValue
constexpr unsigned int NOTIFY_DCM_MESSAGE_8 = 2008;       // DICOM library message 8, after the same text went out as 2026; stringValue
constexpr unsigned int NOTIFY_DCM_FIND_RESULT = 2009;     // query answer text; stringValue
constexpr unsigned int NOTIFY_DCM_FIND_FAILED = 2010;     // query failed; stringValue
constexpr unsigned int NOTIFY_FIND_STUDY_ROW = 2011;      // one study-level query result; object = the findStudyRecord
constexpr unsigned int NOTIFY_FIND_SERIES_ROW = 2012;     // one series-level query result; object = the findSeriesRecord
constexpr unsigned int NOTIFY_DCM_TASK_MESSAGE_0 = 2013;  // send progress; uintValue = task id, floatValue = percent, stringValue = the library's JSON
constexpr unsigned int NOTIFY_DCM_TASK_MESSAGE_1 = 2014;  // message 1 about transfer task uintValue; postBroadcast
constexpr unsigned int NOTIFY_DCM_TASK_MESSAGE_2 = 2015;  // message 2 about transfer task uintValue; postBroadcast
constexpr unsigned int NOTIFY_SEND_TASK_COMMAND = 2016;   // command from a send-screen task cell; intValue
constexpr unsigned int NOTIFY_DICOM_FILE_RECEIVED = 2017; // a DICOM file was stored; userData = the library's DCM_MESSAGE record
constexpr unsigned int NOTIFY_SERIES_REMOVED = 2018;      // a study or series was deleted; stringValue
constexpr unsigned int NOTIFY_SHARE_ZIP_DONE = 2019;      // share archive built; intValue = result, negative on failure
constexpr unsigned int NOTIFY_PEER_ANNOUNCED = 2020;      // a peer answered LAN discovery; JSON of the peer
constexpr unsigned int NOTIFY_STUDY_ROW_CHANGED = 2021;   // a study row changed; JSON. Also: thumbnails of the series folder in stringValue were made
constexpr unsigned int NOTIFY_FILE_PICKED = 2025;         // the file picker returned; intValue. Also: result of unpacking a chosen archive, intValue 1 on success
constexpr unsigned int NOTIFY_APP_MESSAGE = 2026;         // a text for the first screen; stringValue. Also: a path to import
constexpr unsigned int NOTIFY_PEER_COUNT = 2027;          // peers seen in the last 10 s, -1 without a local address; intValue
constexpr unsigned int NOTIFY_UPDATE_APK_URL = 2028;      // a web page asked for an application update; stringValue = address
constexpr unsigned int NOTIFY_SHOW_DICOM_MENU = 2029;     // open the image viewer's DICOM menu
constexpr unsigned int NOTIFY_CAPTURE_CURRENT_VIEW = 2030; // capture the current view
constexpr unsigned int NOTIFY_NEW_VERSION_INFO = 2032;    // new-version information; stringValue
constexpr unsigned int NOTIFY_THUMBNAIL_READY = 2033;     // capture-list thumbnail made; stringValue = the favourite's row id
constexpr unsigned int NOTIFY_LOGIN_CHANGED = 2034;       // user signed in or out; intValue
constexpr unsigned int NOTIFY_OUT_OF_MEMORY = 2035;       // pixel storage for image data cannot be had; no sender, no data
constexpr unsigned int NOTIFY_IMAGE_DATA_RELEASED = NOTIFY_OUT_OF_MEMORY; // the viewers' name for 2035: a new slice's pixel memory could not be allocated
constexpr unsigned int NOTIFY_PATIENT_ROW_CHANGED = 2036; // a patient row changed; JSON. Also: the patient whose row ID is stringValue is being deleted

// Viewer commands and viewer events. 9004, 9009, 9025, 9069, 9090, 9106 and
// 9107 are unused. A command carries the same data whether posted or handed to
// a viewer's command operation.
constexpr unsigned int CMD_SLICE_NEXT = 9001;             // next slice (wheel with a negative amount)
constexpr unsigned int CMD_SLICE_PRIOR = 9002;            // previous slice (wheel with a positive amount)
constexpr unsigned int CMD_RESET_VIEW = 9003;             // middle slice, camera and plane back to defaults
constexpr unsigned int CMD_SET_SLICE = 9005;              // show slice intValue
constexpr unsigned int CMD_SET_RESLICE_MODE = 9006;       // image actor's reslice mode = intValue
constexpr unsigned int CMD_SLAB_THICKNESS_ADD = 9007;     // add floatValue to the slab thickness
constexpr unsigned int CMD_ROTATE_PLANE = 9008;           // rotate the oblique plane by floatValue degrees
constexpr unsigned int CMD_VIEW_AXIAL = 9010;
constexpr unsigned int CMD_VIEW_SAGITTAL = 9011;
constexpr unsigned int CMD_VIEW_CORONAL = 9012;
constexpr unsigned int CMD_VIEW_9013 = 9013;              // passed unchanged by the multi-pane viewer to its current pane
constexpr unsigned int CMD_VIEW_VR = 9014;                // show the volume rendering
constexpr unsigned int CMD_VIEW_MIP = 9015;               // show maximum intensity projection
constexpr unsigned int CMD_VIEW_OBLIQUE = 9016;           // image pane to the oblique plane. Also: show the volume's first axis plane (viewer type 0)
constexpr unsigned int CMD_VIEW_9017 = 9017;              // re-posted by a render window to its observers
constexpr unsigned int CMD_TILE_1X1 = 9018;
constexpr unsigned int CMD_TILE_1X2 = 9019;
constexpr unsigned int CMD_TILE_2X1 = 9020;
constexpr unsigned int CMD_TILE_2X2 = 9021;
constexpr unsigned int CMD_WL_DEFAULT = 9022;             // window/level back to the default
constexpr unsigned int CMD_WL_EDIT = 9023;                // open the window/level input screen
constexpr unsigned int CMD_WL_ENTERED = 9024;             // window/level typed by the user; JSON "ww", "wl"
constexpr unsigned int CMD_OPACITY_LINEAR = 9026;
constexpr unsigned int CMD_OPACITY_LOG = 9027;
constexpr unsigned int CMD_OPACITY_LOG_INV = 9028;
constexpr unsigned int CMD_WL_PRESET = 9029;              // apply a window/level preset; JSON "ww", "wl"
constexpr unsigned int CMD_SET_CLUT = 9030;               // colour table; stringValue = its file name
constexpr unsigned int CMD_CAPTURE_SCREEN = 9031;
constexpr unsigned int CMD_CAPTURE_ALL_IMAGES = 9032;
constexpr unsigned int CMD_CAPTURE_VIEW = 9033;
constexpr unsigned int CMD_TOOL_SELECT = 9034;            // interactor mode 0
constexpr unsigned int CMD_TOOL_WL = 9035;                // interactor mode 4
constexpr unsigned int CMD_TOOL_ZOOM = 9036;              // interactor mode 6
constexpr unsigned int CMD_TOOL_MOVE = 9037;              // interactor mode 5
constexpr unsigned int CMD_TOOL_ROTATE = 9038;            // rotate tool of the volume pane
constexpr unsigned int CMD_TOOL_LOCATE = 9039;            // interactor mode 7
constexpr unsigned int CMD_ROI_LINE = 9040;               // interactor modes 9 to 13 for the five measurements
constexpr unsigned int CMD_ROI_POINT = 9041;
constexpr unsigned int CMD_ROI_ANGLE = 9042;
constexpr unsigned int CMD_ROI_CIRCLE = 9043;
constexpr unsigned int CMD_ROI_POLYGON = 9044;
constexpr unsigned int CMD_ROI_REMOVE = 9045;             // remove measurements; uintValue = which
constexpr unsigned int CMD_CINE_TOGGLE = 9046;            // play or pause a multi-frame image
constexpr unsigned int CMD_CINE_STATE = 9047;             // intValue 1 playing, 0 paused
constexpr unsigned int CMD_CINE_PRIOR = 9048;             // slower while playing, previous frame while paused
constexpr unsigned int CMD_CINE_NEXT = 9049;              // faster while playing, next frame while paused
constexpr unsigned int CMD_CINE_STATE_BUTTON_VISIBLE = 9050; // show (intValue >= 1) or hide the button
constexpr unsigned int CMD_CINE_PRIOR_BUTTON_VISIBLE = 9051;
constexpr unsigned int CMD_CINE_NEXT_BUTTON_VISIBLE = 9052;
constexpr unsigned int CMD_PLAY = 9053;                   // play or stop
constexpr unsigned int CMD_PLAY_PRIOR = 9054;             // step back
constexpr unsigned int CMD_PLAY_NEXT = 9055;              // step forward
constexpr unsigned int CMD_PLAY_STATE = 9056;             // intValue
constexpr unsigned int CMD_ORIENTATION = 9057;            // intValue 1..6 = S, I, A, P, R, L
constexpr unsigned int CMD_DCM_HIDE_PRIVATE = 9058;
constexpr unsigned int CMD_DCM_SHOW_FULL = 9059;
constexpr unsigned int CMD_DCM_META_INFO = 9060;          // open the DICOM tag list
constexpr unsigned int CMD_PAN_BY = 9061;                 // JSON "x", "y"
constexpr unsigned int CMD_ZOOM_BY = 9062;                // floatValue factor
constexpr unsigned int CMD_ZOOM_PINCH = 9063;             // floatValue two-finger factor
constexpr unsigned int CMD_WL_BY_DRAG = 9064;             // object whose text is JSON "ww", "wl"
constexpr unsigned int CMD_PAN_TO = 9065;                 // total pan of a finished drag; JSON "x", "y"
constexpr unsigned int CMD_ZOOM_TO = 9066;                // total zoom of a finished drag; floatValue or stringValue
constexpr unsigned int CMD_WL_SYNC = 9067;                // window/level as JSON, applied and passed on
constexpr unsigned int CMD_ROI_CHANGED = 9068;            // a measurement changed. Also: centre the view on the cursor point
constexpr unsigned int CMD_OVERLAY_EDGES = 9070;          // orientation letters of the four edges; object
constexpr unsigned int CMD_CURSOR_VALUE = 9071;           // value text at the cursor point; object
constexpr unsigned int CMD_OVERLAY_WW_WL = 9072;          // window/level text; object
constexpr unsigned int CMD_SLICE_COUNT_TEXT = 9073;       // JSON "index", "count"
constexpr unsigned int CMD_OVERLAY_PLANE_NAME = 9074;     // stringValue
constexpr unsigned int CMD_OVERLAY_EXAM = 9075;           // overlay item id, never posted
constexpr unsigned int CMD_OVERLAY_SERIES = 9076;         // overlay item id, never posted
constexpr unsigned int CMD_OVERLAY_POSITION = 9077;       // slice position text; stringValue
constexpr unsigned int CMD_OVERLAY_THICKNESS = 9078;      // slab thickness; floatValue
constexpr unsigned int CMD_OVERLAY_EDGE_1 = 9079;         // overlay item id, never posted. Also: corner text (hospital, series date and time, patient, sex, age, weight)
constexpr unsigned int CMD_OVERLAY_EDGE_2 = 9080;         // as 9079
constexpr unsigned int CMD_OVERLAY_EDGE_3 = 9081;         // as 9079
constexpr unsigned int CMD_OVERLAY_EDGE_4 = 9082;         // as 9079
constexpr unsigned int CMD_OVERLAY_TEXT_9083 = 9083;      // overlay item id, never posted
constexpr unsigned int CMD_OVERLAY_TAGS = 9084;           // study and series annotation; JSON
constexpr unsigned int CMD_CURSOR_POSITION = 9085;        // cursor point shared by linked panes; object
constexpr unsigned int CMD_CURSOR_POINT_SET = 9086;       // place the cursor point
constexpr unsigned int CMD_CROSSLINE_MATRIX = 9087;       // plane matrices for the cross lines; object
constexpr unsigned int CMD_CROSSLINE_UPDATE = 9088;       // create the cross-line actor on demand and refresh it. Also: show the cross-line corner mark
constexpr unsigned int CMD_CAMERA_CHANGED = 9089;         // a render window's camera moved or zoomed
constexpr unsigned int CMD_WINDOW_VISITED = 9091;         // a render window is being drawn; actors refresh
constexpr unsigned int CMD_ROI_LABEL_MOVED = 9092;        // object = the label node
constexpr unsigned int CMD_SLICE_INDEX_CHANGED = 9093;    // JSON
constexpr unsigned int CMD_SLICE_ORIENT_CHANGED = 9094;   // JSON with "orient"
constexpr unsigned int CMD_ROI_MEASURE_TEXT = 9095;       // a measurement's result text; object
constexpr unsigned int CMD_WINDOW_TOUCHED = 9096;         // a touch began on a render window
constexpr unsigned int CMD_VIEWER_ACTIVATED = 9097;       // object = the viewer
constexpr unsigned int CMD_VIEWER_CHANGED = 9098;         // object = the window
constexpr unsigned int CMD_VIEWER_CLOSED = 9099;          // uintValue = the viewer's reference id
constexpr unsigned int CMD_MAXIMIZE_VIEWER = 9100;        // uintValue = reference id; JSON "x", "y", "w", "h"
constexpr unsigned int CMD_MAXIMIZE_STATE = 9101;         // intValue
constexpr unsigned int CMD_FAVORITE_VIEWER = 9102;        // uintValue = reference id; postBroadcast
constexpr unsigned int CMD_FAVORITE_REQUEST = 9103;       // userData = a new isSliceInfo (pixels from calloc); the receiver deletes it and frees them
constexpr unsigned int CMD_FAVORITE_SAVED = 9104;         // stringValue = path
constexpr unsigned int CMD_HIDE_BROWSER_CONTROLS = 9105;
constexpr unsigned int CMD_SLICE_LOADED = 9108;           // pixels of a file are loaded; indexValue = the file's key; only through postIndexReady, scope = the waiting actor
constexpr unsigned int CMD_VOLUME_LOADING = 9109;         // background volume loader started
constexpr unsigned int CMD_OVERLAY_ROI_TEXT = 9110;       // object
constexpr unsigned int CMD_VOLUME_LOADED = 9111;          // background volume loader finished
constexpr unsigned int CMD_VIEW_TYPE_CHANGED = 9112;      // intValue 1 after a volume view, else 0
constexpr unsigned int CMD_OVERLAY_LABEL = 9113;          // overlay item id, never posted

// Every constant of the table above once (the alias NOTIFY_IMAGE_DATA_RELEASED
// is the same id and stays out).
constexpr unsigned int kAllNotificationIds[] = {
    NOTIFY_ACTIVITY_PROGRESS, NOTIFY_ACTIVITY_TEXT, NOTIFY_SHARE_STATE, NOTIFY_CAPTURE_SAVED,
    NOTIFY_UPDATE_DOWNLOAD, NOTIFY_OPEN_URL, NOTIFY_FAVORITES_CHANGED,
    NOTIFY_SERIES_LOADED, NOTIFY_STUDY_THUMBNAILS_READY, NOTIFY_PATIENT_THUMBNAILS_READY,
    NOTIFY_DCM_ECHO_REPLY, NOTIFY_DCM_GET_PROGRESS, NOTIFY_DCM_GET_FAILED, NOTIFY_DCM_GET_READY,
    NOTIFY_DCM_GET_ERROR, NOTIFY_DCM_MESSAGE_8, NOTIFY_DCM_FIND_RESULT, NOTIFY_DCM_FIND_FAILED,
    NOTIFY_FIND_STUDY_ROW, NOTIFY_FIND_SERIES_ROW, NOTIFY_DCM_TASK_MESSAGE_0, NOTIFY_DCM_TASK_MESSAGE_1,
    NOTIFY_DCM_TASK_MESSAGE_2, NOTIFY_SEND_TASK_COMMAND, NOTIFY_DICOM_FILE_RECEIVED, NOTIFY_SERIES_REMOVED,
    NOTIFY_SHARE_ZIP_DONE, NOTIFY_PEER_ANNOUNCED, NOTIFY_STUDY_ROW_CHANGED, NOTIFY_FILE_PICKED,
    NOTIFY_APP_MESSAGE, NOTIFY_PEER_COUNT, NOTIFY_UPDATE_APK_URL, NOTIFY_SHOW_DICOM_MENU,
    NOTIFY_CAPTURE_CURRENT_VIEW, NOTIFY_NEW_VERSION_INFO, NOTIFY_THUMBNAIL_READY, NOTIFY_LOGIN_CHANGED,
    NOTIFY_OUT_OF_MEMORY, NOTIFY_PATIENT_ROW_CHANGED,
    CMD_SLICE_NEXT, CMD_SLICE_PRIOR, CMD_RESET_VIEW, CMD_SET_SLICE, CMD_SET_RESLICE_MODE,
    CMD_SLAB_THICKNESS_ADD, CMD_ROTATE_PLANE, CMD_VIEW_AXIAL, CMD_VIEW_SAGITTAL, CMD_VIEW_CORONAL,
    CMD_VIEW_9013, CMD_VIEW_VR, CMD_VIEW_MIP, CMD_VIEW_OBLIQUE, CMD_VIEW_9017, CMD_TILE_1X1,
    CMD_TILE_1X2, CMD_TILE_2X1, CMD_TILE_2X2, CMD_WL_DEFAULT, CMD_WL_EDIT, CMD_WL_ENTERED,
    CMD_OPACITY_LINEAR, CMD_OPACITY_LOG, CMD_OPACITY_LOG_INV, CMD_WL_PRESET, CMD_SET_CLUT,
    CMD_CAPTURE_SCREEN, CMD_CAPTURE_ALL_IMAGES, CMD_CAPTURE_VIEW, CMD_TOOL_SELECT, CMD_TOOL_WL,
    CMD_TOOL_ZOOM, CMD_TOOL_MOVE, CMD_TOOL_ROTATE, CMD_TOOL_LOCATE, CMD_ROI_LINE, CMD_ROI_POINT,
    CMD_ROI_ANGLE, CMD_ROI_CIRCLE, CMD_ROI_POLYGON, CMD_ROI_REMOVE, CMD_CINE_TOGGLE, CMD_CINE_STATE,
    CMD_CINE_PRIOR, CMD_CINE_NEXT, CMD_CINE_STATE_BUTTON_VISIBLE, CMD_CINE_PRIOR_BUTTON_VISIBLE,
    CMD_CINE_NEXT_BUTTON_VISIBLE, CMD_PLAY, CMD_PLAY_PRIOR, CMD_PLAY_NEXT, CMD_PLAY_STATE,
    CMD_ORIENTATION, CMD_DCM_HIDE_PRIVATE, CMD_DCM_SHOW_FULL, CMD_DCM_META_INFO, CMD_PAN_BY,
    CMD_ZOOM_BY, CMD_ZOOM_PINCH, CMD_WL_BY_DRAG, CMD_PAN_TO, CMD_ZOOM_TO, CMD_WL_SYNC,
    CMD_ROI_CHANGED, CMD_OVERLAY_EDGES, CMD_CURSOR_VALUE, CMD_OVERLAY_WW_WL, CMD_SLICE_COUNT_TEXT,
    CMD_OVERLAY_PLANE_NAME, CMD_OVERLAY_EXAM, CMD_OVERLAY_SERIES, CMD_OVERLAY_POSITION,
    CMD_OVERLAY_THICKNESS, CMD_OVERLAY_EDGE_1, CMD_OVERLAY_EDGE_2, CMD_OVERLAY_EDGE_3,
    CMD_OVERLAY_EDGE_4, CMD_OVERLAY_TEXT_9083, CMD_OVERLAY_TAGS, CMD_CURSOR_POSITION,
    CMD_CURSOR_POINT_SET, CMD_CROSSLINE_MATRIX, CMD_CROSSLINE_UPDATE, CMD_CAMERA_CHANGED,
    CMD_WINDOW_VISITED, CMD_ROI_LABEL_MOVED, CMD_SLICE_INDEX_CHANGED, CMD_SLICE_ORIENT_CHANGED,
    CMD_ROI_MEASURE_TEXT, CMD_WINDOW_TOUCHED, CMD_VIEWER_ACTIVATED, CMD_VIEWER_CHANGED,
    CMD_VIEWER_CLOSED, CMD_MAXIMIZE_VIEWER, CMD_MAXIMIZE_STATE, CMD_FAVORITE_VIEWER,
    CMD_FAVORITE_REQUEST, CMD_FAVORITE_SAVED, CMD_HIDE_BROWSER_CONTROLS, CMD_SLICE_LOADED,
    CMD_VOLUME_LOADING, CMD_OVERLAY_ROI_TEXT, CMD_VOLUME_LOADED, CMD_VIEW_TYPE_CHANGED,
    CMD_OVERLAY_LABEL,
};

constexpr std::size_t kNotificationIdCount = sizeof(kAllNotificationIds) / sizeof(kAllNotificationIds[0]);

constexpr bool notificationIdsFitAndDiffer()
{
    for (std::size_t i = 0; i < kNotificationIdCount; ++i) {
        if (kAllNotificationIds[i] >= 65536u) {
            return false;
        }
        for (std::size_t j = i + 1; j < kNotificationIdCount; ++j) {
            if (kAllNotificationIds[i] == kAllNotificationIds[j]) {
                return false;
            }
        }
    }
    return true;
}

static_assert(notificationIdsFitAndDiffer(), "a notification id is 65536 or more, or two constants share one id");

} // namespace NSUI
