// Screen captures of the image viewer saved as JPEG files in the capture
// folder (writable path + "lh/tmp/capture/"), each announced with 1004
// (NOTIFY_CAPTURE_SAVED, stringValue = the path) on the frame queue once the
// file is written. A failed capture posts nothing.
//
// Names are the capture time, "<seconds>.jpg"; a name already on disk or
// handed to a capture not yet written gets "_1", "_2", ... so two captures in
// one second never share a file (the capture list derives each thumbnail's
// name from its capture's name, so the name must stay ".jpg").
//
// Main thread only.
#pragma once

namespace NSUI {

// The window rectangle (window pixels, origin bottom-left) of the next drawn
// frame; all four 0 for the whole window.
void captureScreenToFile(int x, int y, int width, int height);

} // namespace NSUI
