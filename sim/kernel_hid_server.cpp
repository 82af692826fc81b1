#include "kernel_hid_server.h"

#include "hid_backend.h"

std::vector<HidInputReport> ReplyInputReports(const ReplyWire& wire) {
    std::vector<HidInputReport> reports;
    HidInputReport report;
    for (const ReplyPiece& piece : wire) {
        // A report goes out once its last byte is there: the pauses before its bytes add up.
        report.pauseBefore += piece.pauseBefore;
        for (const uint8_t byte : piece.bytes) {
            report.data.push_back(byte);
            if (report.data.size() == static_cast<size_t>(kHidReportData)) {
                reports.push_back(std::move(report));
                report = {};
            }
        }
    }
    if (!report.data.empty()) {
        report.data.resize(kHidReportData, 0);
        reports.push_back(std::move(report));
    }
    return reports;
}

KernelHidServer::KernelHidServer(SimBus& bus, std::unique_ptr<IKernelHidEndpoint> endpoint)
    : bus_(bus), endpoint_(std::move(endpoint)) {}

KernelHidServer::~KernelHidServer() {
    Stop();
}

bool KernelHidServer::Start(std::string* error) {
    if (thread_.joinable()) {
        return true;
    }
    if (!wake_.Ok()) {
        *error = "cannot create the wake pipe";
        return false;
    }
    if (!endpoint_->Begin(error)) {
        return false;
    }
    stop_ = false;
    wake_.Drain();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void KernelHidServer::Stop() {
    stop_ = true;
    wake_.Signal();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void KernelHidServer::Run() {
    std::vector<uint8_t> report;
    while (!stop_) {
        const WakePipe::Wait wait = wake_.WaitReadable(endpoint_->Descriptor());
        if (stop_ || wait == WakePipe::Wait::Stop) {
            return;
        }
        if (wait == WakePipe::Wait::Again || !endpoint_->ReceiveOutput(&report)) {
            continue;
        }
        for (const SimBytes& request : reader_.Feed(report.data(), report.size())) {
            Send(bus_.Exchange(request));
        }
    }
}

void KernelHidServer::Send(const ReplyWire& wire) {
    for (const HidInputReport& report : ReplyInputReports(wire)) {
        if (report.pauseBefore.count() > 0 && !wake_.Pause(report.pauseBefore)) {
            return;  // stopping
        }
        if (!endpoint_->SendInput(report.data, wake_.ReadFd())) {
            return;
        }
    }
}
