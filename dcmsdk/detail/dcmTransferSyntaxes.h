// dcmTransferSyntaxes: the transfer syntaxes whose pixels the library reads
// (uncompressed, deflate, JPEG baseline, extended and lossless, JPEG-LS, RLE,
// JPEG 2000), which the receiving server and the retriever accept as sent.
// Threads: any; constant tables.
#pragma once

namespace dcmSDK {

class dcmTransferSyntaxes
{
public:
    static bool isReadable(const char* uid);
    // Null-terminated list, the uncompressed ones first.
    static const char* const* readable();
    static int readableCount();
};

} // namespace dcmSDK
