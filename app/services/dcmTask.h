// dcmTask: one DICOM transfer task of the data service, a send or a retrieve.
// Its Ref id is the task id the DICOM library reports back in its messages.
// Owner: the data service's task lists (retained); the send screen reads
// them. Threads: main loop only.
#pragma once

#include "base/Ref.h"

// The states of both task kinds, as the send screen shows them.
constexpr int SEND_STATE_WAITING = 0;
constexpr int SEND_STATE_SENDING = 1;
constexpr int SEND_STATE_DONE = 2;
constexpr int SEND_STATE_FAILED = 3;

class dcmTask : public cocos2d::Ref
{
public:
    enum class Kind : int { SEND = 1, GET = 2 };

    Kind getKind() const { return _kind; }
    int getState() const { return _state; }
    void setState(int state) { _state = state; }
    float getProgress() const { return _progress; }
    void setProgress(float progress) { _progress = progress; }

protected:
    explicit dcmTask(Kind kind) : _kind(kind) {}

private:
    const Kind _kind;
    float _progress = 0.0f;
    int _state = SEND_STATE_WAITING;
};
