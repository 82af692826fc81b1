// A station that answers one request too late, over each transport to a simulated station, with
// the real link worker: every later request gets its own reply, and the late one is dropped as
// a stale reply that the observer sees.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange_record.h"
#include "free_udp_port.h"
#include "hid_device.h"
#include "hid_transport.h"
#include "link_request.h"
#include "link_worker.h"
#include "pty_server.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "sim_bus.h"
#include "sim_faults.h"
#include "sim_hid_station.h"
#include "udp_server.h"
#include "udp_transport.h"

namespace {

using namespace std::chrono_literals;

// One time-out second of the link, and how late the station answers C30.
constexpr auto kSecond = 400ms;
// With a time-out of one 400 ms second, C30 has given up about 200 ms before its reply comes, so
// that reply falls into the time of a later request. A value below 400 would let C30 succeed and
// leave nothing stale.
constexpr int kLateMs = 600;
constexpr uint8_t kAddress = 1;

// One finished request: a negative result is a failure, and then the reply is left empty.
struct Result {
    std::string command;
    LinkResult result = 0;
    std::string reply;
};

// The worker may report an exchange while the test reads the list, so both sides take the lock.
class Records final : public IExchangeObserver {
  public:
    void OnExchange(const ExchangeRecord& record) override {
        std::lock_guard lock(lock_);
        records_.push_back(record);
    }
    // Returns copies, so the caller can look at them without the lock while further exchanges come
    // in.
    std::vector<ExchangeRecord> Stale() const {
        std::lock_guard lock(lock_);
        std::vector<ExchangeRecord> stale;
        for (const ExchangeRecord& r : records_) {
            if (r.stale) {
                stale.push_back(r);
            }
        }
        return stale;
    }

  private:
    mutable std::mutex lock_;
    std::vector<ExchangeRecord> records_;
};

// The two code characters follow the address and one more byte, so a reply of 0x01, 'P', '1', '1'
// gives "11". A shorter payload gives an empty string, which fails the comparison instead of
// making substr throw.
std::string Code(const std::string& payload) {
    return payload.size() >= 4 ? payload.substr(2, 2) : std::string();
}

// The caller keeps from + n within kBytesKept; the range is not checked here.
std::string Text(const std::array<uint8_t, ExchangeRecord::kBytesKept>& bytes, int from, int n) {
    return std::string(bytes.begin() + from, bytes.begin() + from + n);
}

enum class Kind { Serial, Udp, Hid };

// The simulated station behind one transport, its late fault on C30.
class StationLink {
  public:
    // The fixture owns its station through this base, so the virtual destructor is what lets each
    // station close its port or stop its server.
    virtual ~StationLink() = default;
    virtual ITransport& Transport() = 0;
    virtual TransportKind LinkKind() const = 0;
};

class SerialStation final : public StationLink {
  public:
    explicit SerialStation(SimBus& bus) : server_(bus) {
        std::string error;
        // The server starts first because the path that the port opens is asked of it afterwards.
        // If the start fails, the && below skips the opening and ok stays false.
        ok = server_.Start(&error);
        ConnectSerialTransport(kit_, transport_);
        transport_.SetSecondLength(kSecond);
        const auto report = [](const QString&) {};
        ok =
            ok && OpenSerialLink(kit_, QString::fromStdString(server_.SlavePath()), report, report);
    }
    ~SerialStation() override {
        CloseSerialLink(kit_);
        server_.Stop();
    }
    ITransport& Transport() override { return transport_; }
    TransportKind LinkKind() const override { return TransportKind::Rs232; }
    bool ok = false;

  private:
    // Members are built in this order: transport_ is made from kit_, so kit_ must stay above it.
    PtyServer server_;
    SerialPortKit kit_;
    SerialTransport transport_{kit_, {}};
};

class UdpStation final : public StationLink {
  public:
    explicit UdpStation(SimBus& bus) : server_(bus) {
        std::string error;
        // Port 0 leaves the choice of a free port to the system, so the number is read back
        // through Port() only after the start.
        ok = server_.Start("127.0.0.1", 0, &error);
        transport_.SetEndpoint(Ipv4{127, 0, 0, 1}, server_.Port());
        transport_.SetLocalPort(FreeUdpPort());
        transport_.SetSecondLength(kSecond);
    }
    ~UdpStation() override { server_.Stop(); }
    ITransport& Transport() override { return transport_; }
    TransportKind LinkKind() const override { return TransportKind::Ethernet; }
    bool ok = false;

  private:
    UdpServer server_;
    UdpTransport transport_;
};

class HidStation final : public StationLink {
  public:
    explicit HidStation(SimBus& bus) : station_(bus), device_(station_) {
        device_.SetSecondLength(kSecond);
        // Events are started only on a device that was found and opened.
        ok = device_.FindAndOpen() && device_.StartEvents();
    }
    ~HidStation() override { device_.CloseDevice(); }
    ITransport& Transport() override { return transport_; }
    TransportKind LinkKind() const override { return TransportKind::Usb; }
    bool ok = false;

  private:
    // Each member is built from the one above it, station, device, then transport, so the order
    // must stay.
    SimHidStation station_;
    HidDevice device_;
    HidTransport transport_{device_};
};

// SetUp builds the chain from bus to station to worker. Post fills the shared request_ and queues
// it, Done collects each outcome from the worker, and WaitForResults hands the outcomes to the
// test.
class StaleReplyTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.AddStation(3420, kAddress));
        SimFault late;
        late.kind = SimFaultKind::Late;
        late.delayMs = kLateMs;
        late.command = "C30";
        // The fault is set before the transport and the worker exist, so the first C30 already
        // meets it.
        bus_.WithStation(kAddress, [&](SimStation& s) { s.SetFault(late); });
        switch (GetParam()) {
            case Kind::Serial: {
                auto s = std::make_unique<SerialStation>(bus_);
                ASSERT_TRUE(s->ok);
                link_ = std::move(s);
                break;
            }
            case Kind::Udp: {
                auto u = std::make_unique<UdpStation>(bus_);
                ASSERT_TRUE(u->ok);
                link_ = std::move(u);
                break;
            }
            case Kind::Hid: {
                auto h = std::make_unique<HidStation>(bus_);
                ASSERT_TRUE(h->ok);
                link_ = std::move(h);
                break;
            }
        }
        // Only the slot of the transport under test is filled, the others stay null; Post
        // therefore has to name the same kind in the request.
        LinkWorker::Transports transports{};
        transports[static_cast<size_t>(link_->LinkKind())] = &link_->Transport();
        worker_ = std::make_unique<LinkWorker>(request_, transports,
                                               [this](const LinkResultMessage& m) { Done(m); });
        // Set before Start so that no exchange can run unobserved.
        worker_->SetExchangeObserver(&records_);
        ASSERT_TRUE(worker_->Start());
    }
    // The worker must go first: its callback uses resultLock_, posted_ and results_, which are
    // declared after worker_ and would otherwise be destroyed before it.
    void TearDown() override { worker_.reset(); }

    // Writes the address followed by the command text, so C11 becomes 0x01, 'C', '1', '1' with a
    // length of 4. The first test calls this four times without waiting, which relies on the
    // worker having taken request_ over by the time its Post returns.
    void Post(const std::string& command) {
        {
            std::lock_guard lock(request_.requestLock);
            request_.transportKind = link_->LinkKind();
            request_.timeoutSeconds = 1;
            request_.requestBytes.fill(0);
            request_.requestBytes[0] = kAddress;
            std::copy(command.begin(), command.end(), request_.requestBytes.begin() + 1);
            request_.requestLength = static_cast<int32_t>(command.size()) + 1;
        }
        {
            std::lock_guard lock(resultLock_);
            // Noted before the worker is told, because Done looks the command up and may run at
            // once.
            posted_.push_back(command);
        }
        ASSERT_TRUE(worker_->Post(WM_LINK_SINGLE));
    }

    // Handles the port's notifications (serial) until `count` results are in.
    std::vector<Result> WaitForResults(size_t count) {
        // The limit only keeps a hanging link from blocking the run. When it passes, the results
        // so far are returned, so callers check the count themselves.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            {
                std::lock_guard lock(resultLock_);
                if (results_.size() >= count || std::chrono::steady_clock::now() > deadline) {
                    return results_;
                }
            }
            // Runs without resultLock_, so Done can add a result in the meantime.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
    }

    // Copies the reply out and releases replyLock before taking resultLock_, so the two locks are
    // not held together here.
    void Done(const LinkResultMessage& m) {
        std::string reply;
        {
            std::lock_guard lock(request_.replyLock);
            reply.assign(request_.replyBytes.begin(),
                         request_.replyBytes.begin() + request_.replyLength);
        }
        std::lock_guard lock(resultLock_);
        // The n-th result is paired with the n-th posted command, which holds as long as the
        // worker finishes requests in the order they were posted.
        const std::string command = posted_.at(results_.size());
        results_.push_back({command, m.result, m.result >= 0 ? reply : std::string()});
    }

    SimBus bus_;
    std::unique_ptr<StationLink> link_;
    LinkRequest request_;
    Records records_;
    std::unique_ptr<LinkWorker> worker_;
    std::mutex resultLock_;
    std::vector<std::string> posted_;
    std::vector<Result> results_;
};

TEST_P(StaleReplyTest, ALateReplyIsDroppedAndEveryLaterRequestGetsItsOwn) {
    // All four are queued up front so that C11 follows C30's time-out without a pause and is under
    // way when the late reply arrives.
    for (const char* command : {"C30", "C11", "C12", "C10"}) {
        Post(command);
    }
    const std::vector<Result> results = WaitForResults(4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].result, link_result::kTimeout);
    for (size_t i = 1; i < results.size(); ++i) {
        ASSERT_GE(results[i].result, 0) << results[i].command;
        EXPECT_EQ(results[i].reply.at(0), static_cast<char>(kAddress));
        EXPECT_EQ(Code(results[i].reply), results[i].command.substr(1, 2));
    }
    // C30's reply came while C11 waited: dropped, and shown with the request it interrupted.
    const std::vector<ExchangeRecord> stale = records_.Stale();
    ASSERT_EQ(stale.size(), 1u);
    // The offsets differ because a reply has one more byte between address and code: "30" starts
    // at 2 in the reply, "C11" at 1 in the request.
    EXPECT_EQ(Text(stale[0].reply, 2, 2), "30");
    EXPECT_EQ(Text(stale[0].request, 1, 3), "C11");
    EXPECT_EQ(stale[0].address, kAddress);
}

TEST_P(StaleReplyTest, AReplyAlreadyWaitingIsEmptiedBeforeTheNextRequest) {
    Post("C30");
    ASSERT_EQ(WaitForResults(1).size(), 1u);
    // Long enough for the late reply to have arrived and to wait on the transport.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLateMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    Post("C11");
    const std::vector<Result> results = WaitForResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, link_result::kTimeout);
    ASSERT_GE(results[1].result, 0);
    EXPECT_EQ(Code(results[1].reply), "11");
    EXPECT_TRUE(records_.Stale().empty()) << "the waiting reply was read instead of emptied";
}

// The last argument names the instances, so a failure shows Serial, Udp or Hid instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Transports, StaleReplyTest,
                         ::testing::Values(Kind::Serial, Kind::Udp, Kind::Hid),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                                 case Kind::Serial:
                                     return std::string("Serial");
                                 case Kind::Udp:
                                     return std::string("Udp");
                                 case Kind::Hid:
                                     return std::string("Hid");
                             }
                             return std::string("?");
                         });

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before the tests run, since they process its events.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
