// dcmSDK: the whole interface of the DICOM library in one include.
#pragma once

#include "DCM_MESSAGE.h"
#include "dcmCallbacks.h"
#include "dcmConvertor.h"
#include "dcmLanguage.h"
#include "dcmLibrary.h"
#include "dcmMessageId.h"
#include "dcmNativePixels.h"
#include "dcmNetworkTimeouts.h"
#include "dcmReadTag.h"
#include "dcmReader.h"
#include "dcmEcho.h"
#include "dcmFind.h"
#include "dcmGet.h"
#include "dcmSender.h"
#include "dcmServer.h"
