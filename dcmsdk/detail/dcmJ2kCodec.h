// dcmJ2kCodec: JPEG 2000 decoding (through OpenJPEG) registered in DCMTK's
// codec list beside DCMTK's own decoders, so that every pixel path of the
// library (frames, whole pixel data, rendering) reads JPEG 2000 files the same
// way. Values are written with the dataset's Bits Allocated; where the code
// stream's signedness disagrees with Pixel Representation the dataset wins,
// since the readers interpret the stored bits by Pixel Representation.
// Owner: dcmLibrary registers and deregisters it. Threads: decoding is
// reentrant; (de)registration happens under dcmLibrary's mutex.
#pragma once

namespace dcmSDK {

class dcmJ2kCodec
{
public:
    static void registerCodec();
    static void deregisterCodec();
};

} // namespace dcmSDK
