/*
 * Answers questions about accepted transfer syntaxes from one constant table of UIDs, so that the
 * lookup, the list and its count cannot disagree.
 */
#include "dcmTransferSyntaxes.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <cstring>

namespace dcmSDK {

namespace {

// The closing null ends the loop in isReadable() and must stay last; readableCount() leaves it
// out, giving 13 for 14 entries.
const char* const readableSyntaxes[] = {
    UID_LittleEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,
    UID_DeflatedExplicitVRLittleEndianTransferSyntax,
    UID_JPEGProcess1TransferSyntax,
    UID_JPEGProcess2_4TransferSyntax,
    UID_JPEGProcess14TransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax,
    UID_JPEGLSLosslessTransferSyntax,
    UID_JPEGLSLossyTransferSyntax,
    UID_RLELosslessTransferSyntax,
    UID_JPEG2000LosslessOnlyTransferSyntax,
    UID_JPEG2000TransferSyntax,
    nullptr,
};

} // namespace

bool dcmTransferSyntaxes::isReadable(const char* uid)
{
    if (uid == nullptr)
        return false;
    for (const char* const* syntax = readableSyntaxes; *syntax != nullptr; ++syntax) {
        // The match is exact: a UID still carrying a padding space is not found.
        if (std::strcmp(*syntax, uid) == 0)
            return true;
    }
    return false;
}

const char* const* dcmTransferSyntaxes::readable()
{
    return readableSyntaxes;
}

int dcmTransferSyntaxes::readableCount()
{
    return int(sizeof(readableSyntaxes) / sizeof(readableSyntaxes[0])) - 1;
}

} // namespace dcmSDK
