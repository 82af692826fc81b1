/*
 * Ties a page to its container, which is its Qt parent and the source of its state and console.
 */
#include "station_page.h"

#include "station_container.h"

CStationPage::CStationPage(CStationContainer& container)
    : QWidget(&container), container_(container) {}

StationState& CStationPage::State() const {
    return container_.State();
}

IConsoleServices& CStationPage::Console() const {
    return container_.Console();
}
