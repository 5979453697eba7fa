// dcmSendScene: the DICOM send screen as a scene of its own, the phone
// layout's form of the send pop-up. The frame "bkScene.csb" (titled with the
// send panel's title text) holds a built dcmSend named "dcmSend" below its
// bar; the caller finds that child, calls dcmSend::setSource and pushes the
// scene.
//
// Event sequence -> what fires
//   "goBack" or the back key -> the scene popped (the send tasks go on in the
//                               data service)
//   anything on the screen   -> as on the send pop-up
//
// Owner: the director's scene stack. Main loop only.
#pragma once

#include "2d/Scene.h"

class dcmSendScene : public cocos2d::Scene
{
public:
    static constexpr const char* kTitleKey = "dcmNode_title";

    static dcmSendScene* createScene();

protected:
    dcmSendScene() = default;
};
