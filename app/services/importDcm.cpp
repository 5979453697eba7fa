#include "importDcm.h"

#include "importRequest.h"
#include "importThread.h"

#include "FileUtil.h"

#include "platform/FileUtils.h"

#include <vector>

importDcm* importDcm::create()
{
    auto* front = new importDcm();
    if (!front->init()) {
        delete front;
        return nullptr;
    }
    front->autorelease();
    return front;
}

bool importDcm::init()
{
    _worker = new importThread();
    _worker->setCompletionCallback([](NSUI::NSThreadRequest* finished) {
        auto* request = dynamic_cast<importRequest*>(finished);
        if (request != nullptr && request->isEndOfImport() && request->getWhenDone()) {
            request->getWhenDone()();
        }
    });
    return true;
}

importDcm::~importDcm()
{
    destroy();
}

void importDcm::setStoreRoot(const std::string& root)
{
    if (_worker != nullptr) {
        _worker->setStoreRoot(root);
    }
}

void importDcm::import(const std::string& path, DoneCallback whenDone)
{
    if (_worker == nullptr) {
        return;
    }
    std::vector<std::string> files;
    if (!path.empty() && cocos2d::FileUtils::getInstance()->isDirectoryExist(path)) {
        NSUI::getFilesInDirectory(path, files, true, true);
    } else {
        files.push_back(path);
    }
    for (const std::string& file : files) {
        if (file.empty()) {
            continue;
        }
        auto* request = new importRequest(file);
        _worker->addRequest(request);
        request->release();
    }
    if (whenDone) {
        auto* end = new importRequest(std::string(), std::move(whenDone));
        _worker->addRequest(end);
        end->release();
    }
}

void importDcm::destroy()
{
    stopThreadAndWait(_worker);
    _worker = nullptr;
}
