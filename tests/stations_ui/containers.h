#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "3310/ro3310_dlg.h"
#include "3420/di3420_dlg.h"
#include "3480/da3480_dlg.h"
#include "7640/ri7640_dlg.h"
#include "fake_console.h"
#include "station_container.h"
#include "station_models.h"
#include "station_page.h"

inline void Feed(CStationContainer& container, const std::vector<uint8_t>& reply) {
    container.OnCommandReply(reply.data(), static_cast<int>(reply.size()));
}

// A positive reply whose code no decoder names: it only carries the status flags.
inline std::vector<uint8_t> Neutral() {
    return Positive("99");
}

// Answers every command positively until the sequence ends; at most `limit` replies.
inline void AnswerAll(CStationContainer& container, int limit = 20) {
    for (int i = 0; i < limit && container.State().sequenceIndex != -1; ++i) {
        Feed(container, Neutral());
    }
}

inline CPollingPage* PollingPageAt(const CStationContainer& container, int index) {
    return qobject_cast<CPollingPage*>(container.Page(index));
}

// pollingEnabled of every page that polls, in toolbar order (-1 for pages that do not).
inline std::vector<int> PollingFlags(const CStationContainer& container) {
    std::vector<int> flags;
    for (int i = 0; i < container.PageCount(); ++i) {
        const CPollingPage* page = PollingPageAt(container, i);
        flags.push_back(page ? page->pollingEnabled : -1);
    }
    return flags;
}
