/*
 * Stops background work at quit, in order: video editors close, recent captures stop, network
 * exchanges abort, then the worker pools stop.
 */
#include "shell/BackgroundWork.h"

#include "delivery/RecentCaptures.h"
#include "platform/WorkerPools.h"
#include "service/ServiceExchange.h"
#include "videoeditor/VideoEditorWindowController.h"

namespace shell {

void stopBackgroundWork() {
    videoeditor::VideoEditorWindowController::closeAll();
    delivery::RecentCaptures::shared().stopWork();
    service::abortAllExchanges();
    platform::WorkerPools::stopAll();
}

} // namespace shell
