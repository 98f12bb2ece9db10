/*
 * Drops an entry's status observation and end-of-play registration; a repeated call finds nothing
 * left to remove.
 */
#include "media/TarnAVPlayItem.h"

#include "platform/services/NotificationCenter.h"

void TarnAVPlayItem::stopObserving() {
    statusObservation.reset();
    if (endObserver) platform::NotificationCenter::defaultCenter().removeObserver(endObserver.get());
    endObserver.reset();
}
