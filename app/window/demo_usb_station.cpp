#include "demo_usb_station.h"

#include "sim_bus.h"
#include "sim_hid_station.h"

bool DemoUsbStation::IsKnownModel(int model) {
    return SimBus().AddStation(model, 0);
}

DemoUsbStation::DemoUsbStation(int model)
    : bus_(std::make_unique<SimBus>()), station_(std::make_shared<SimHidStation>(*bus_)) {
    bus_->AddStation(model, 0);
}

// The console may still hold the station; the bus it serves must stay until it is gone.
DemoUsbStation::~DemoUsbStation() = default;

std::shared_ptr<IHidBackend> DemoUsbStation::Backend() const {
    return station_;
}

std::shared_ptr<IHidMonitor> DemoUsbStation::Monitor() const {
    return station_;
}
