// dcmSendingObject: a queued DICOM send of one folder or file to one node.
// The send screen makes it and hands it to dataService::addSendTask; the
// library's messages 0, 1 and 2 move its state (waiting, sending, done,
// failed). Owner: the data service's send list. Threads: main loop only.
#pragma once

#include "dcmTask.h"

#include <string>

class dcmSendingObject : public dcmTask
{
public:
    static dcmSendingObject* create();

    std::string ip; // "TITLE@host" when the node is called by a title (dcmNodeAddress)
    std::string port = "4587";
    std::string nodeName;
    std::string sourcePath;
    std::string note;  // stays empty: the send screen's rows keep its place
    std::string title; // what the task rows show, set by the send screen
    std::string failure; // why the last try failed, in plain words

    // "name,ip,port": how a node that took a send is echoed again.
    std::string getEchoEntry() const;

protected:
    dcmSendingObject() : dcmTask(Kind::SEND) {}
    virtual bool init();
};
