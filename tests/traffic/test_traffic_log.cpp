// The traffic monitor's log: records taken on the link worker's path, station health, the ring
// and the rows shown and saved.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "console_core.h"
#include "exchange_records.h"
#include "in_process_transport.h"
#include "link_worker.h"
#include "sim_bus.h"
#include "traffic_log.h"
#include "traffic_rows.h"

namespace {

using namespace std::chrono_literals;

// The real link worker over an in-process simulated 3420 at address 1, the log as observer.
class TrafficRecords : public ::testing::Test {
  protected:
    // The station is on the bus and the observer is set before Start, so the worker finds both in
    // place from its first exchange on and the log misses nothing.
    void SetUp() override {
        ASSERT_TRUE(bus_.AddStation(3420, 1));
        // Only the first of the four transport slots is filled. The rows of these exchanges
        // therefore read "RS232", and a test that picked another interface would have no transport
        // behind it.
        worker_ = std::make_unique<LinkWorker>(
            request_, LinkWorker::Transports{&transport_, nullptr, nullptr, nullptr},
            [this](const LinkResultMessage&) {
                // The count changes under the same mutex that the tests wait with, so a waiter
                // cannot check its condition, miss the increment and then sleep through the
                // notification.
                std::lock_guard lock(lock_);
                ++results_;
                done_.notify_all();
            });
        worker_->SetExchangeObserver(&log_);
        ASSERT_TRUE(worker_->Start());
    }
    // The worker uses the bus, the request and the log, so it has to end while they still exist.
    // The wait is bounded, so a worker that hangs fails the test here with a message.
    void TearDown() override {
        worker_->RequestStop();
        worker_->Post(WM_LINK_QUIT);
        EXPECT_TRUE(worker_->WaitForEnd(5s));
    }

    // One exchange of `text` with the station at `address`; waits for its result.
    void Exchange(const std::string& text, uint8_t address = 1) {
        {
            // The worker reads the same request, so it is filled under its lock. The inner scope
            // releases the lock before the post, leaving the worker free to take it.
            std::lock_guard lock(request_.requestLock);
            request_.stationAddress = address;
            request_.endAddress = 0;
            request_.timeoutSeconds = 1;
            // The address goes in byte 0 and the text behind it, hence the + 1 in the length:
            // "C10" makes a request of 4 bytes.
            request_.requestBytes[0] = address;
            std::copy(text.begin(), text.end(), request_.requestBytes.begin() + 1);
            request_.requestLength = static_cast<int>(text.size()) + 1;
        }
        // Taken before the post, so a result that arrives before the wait begins still satisfies
        // the condition. Reading it after the post could count that result as old and wait for one
        // more that never comes.
        const int before = results_;
        ASSERT_TRUE(worker_->Post(WM_LINK_SINGLE));
        std::unique_lock lock(lock_);
        ASSERT_TRUE(done_.wait_for(lock, 5s, [&] { return results_ > before; }));
    }

    // Call it between exchanges: Exchange returns only once its result is in, so the fault set
    // here meets the next exchange with station 1 and not the one before.
    void Fault(SimFaultKind kind) {
        bus_.WithStation(1, [kind](SimStation& s) { s.SetFault(SimFault{kind, 1}); });
    }

    // The order of these members matters: the transport is built on the bus, so the bus comes
    // first and is destroyed after it.
    SimBus bus_;
    InProcessTransport transport_{bus_};
    LinkRequest request_;
    TrafficLog log_;
    std::mutex lock_;
    std::condition_variable done_;
    // Guarded by lock_. Each test gets a new fixture, so the count starts at 0, which the range
    // test relies on when it waits for a total of 3.
    int results_ = 0;
    std::unique_ptr<LinkWorker> worker_;  // last: ends before what it uses goes away
};

// Runs one good exchange, three with a fault set just before them and one with an address where no
// station exists, then checks that the log kept them in that order with sequences 1 to 5.
TEST_F(TrafficRecords, EachOutcomeIsRecordedWithItsReplyAndRoundTrip) {
    Exchange("C10");
    Fault(SimFaultKind::CorruptCrc);
    Exchange("C1F");
    Fault(SimFaultKind::Nak);
    Exchange("C1A");
    Fault(SimFaultKind::Busy);
    Exchange("C1B");
    Exchange("C10", 9);  // nobody at address 9

    const std::vector<TrafficLog::Entry> entries = log_.Since(0);
    ASSERT_EQ(entries.size(), 5u);
    // The 0 in this table only marks "answered". The real result of an answered exchange is a
    // positive length, so the loop checks that case with "greater than 0" and the others for the
    // exact code.
    const LinkResult expected[] = {0, link_result::kCrcError, link_result::kNak, link_result::kBusy,
                                   link_result::kTimeout};
    for (size_t i = 0; i < entries.size(); ++i) {
        const ExchangeRecord& r = entries[i].record;
        EXPECT_EQ(entries[i].sequence, i + 1);
        if (expected[i] == 0) {
            EXPECT_GT(r.result, 0);
        } else {
            EXPECT_EQ(r.result, expected[i]) << i;
        }
        EXPECT_EQ(r.origin, ExchangeRecord::Origin::Single);
        EXPECT_GT(r.startedMs, 0);
    }
    const ExchangeRecord& ok = entries[0].record;
    const TrafficRow row = FormatTrafficRow(ok, StationModel::Di3420);
    EXPECT_EQ(row.interface, "RS232");
    EXPECT_EQ(row.address, "001");
    EXPECT_EQ(row.command, "C10");
    // The reply is shown as hex bytes: 01 is the address and 50 31 30 are the characters P10, the
    // answer to C10.
    EXPECT_TRUE(row.reply.startsWith("01 50 31 30 ")) << row.reply.toStdString();
    EXPECT_TRUE(row.meaning.startsWith("status: ch1 ")) << row.meaning.toStdString();
    EXPECT_EQ(row.result, "ok");
    // The result counts 6 bytes more than the payload: a result of 20 would go with a replyLength
    // of 14.
    EXPECT_EQ(ok.replyLength, ok.result - 6) << "payload bytes, not wire bytes";

    EXPECT_EQ(FormatTrafficRow(entries[2].record, StationModel::Di3420).result, "read fail: NAK");
    const ExchangeRecord& silent = entries[4].record;
    // The time-out was set to 1 second, and the bound of 900,000 us leaves a tenth of it for timer
    // inaccuracy.
    EXPECT_GE(silent.roundTripUs, 900'000u) << "the time-out's second is in the round trip";
    EXPECT_EQ(silent.replyLength, 0);
    EXPECT_EQ(FormatTrafficRow(silent, StationModel::Di3420).result,
              "read fail: timeout. check connect or address");
}

// Addresses 1 to 3 are asked but only 1 and 2 have a station. One request thus gives three
// records: two replies, of which the first is read as a refusal, and a time-out at address 3.
TEST_F(TrafficRecords, ARangeRecordsEveryAddressAndARefusalIsRead) {
    ASSERT_TRUE(bus_.AddStation(3420, 2));
    {
        std::lock_guard lock(request_.requestLock);
        request_.stationAddress = 1;
        request_.endAddress = 3;
        request_.timeoutSeconds = 1;
        const std::string text = "C51999";  // above the range: refused by every station
        request_.requestBytes[0] = 1;
        std::copy(text.begin(), text.end(), request_.requestBytes.begin() + 1);
        request_.requestLength = static_cast<int>(text.size()) + 1;
    }
    // Shortens the pause between addresses, so that nearly all of the test's time is the
    // one-second time-out at address 3.
    worker_->SetRangeStepPause(1ms);
    ASSERT_TRUE(worker_->Post(WM_LINK_RANGE));
    std::unique_lock lock(lock_);
    // A range reports one result per address, so the log is complete only after the third. The 5 s
    // limit has to cover the time-out of the silent address.
    ASSERT_TRUE(done_.wait_for(lock, 5s, [&] { return results_ >= 3; }));
    lock.unlock();

    const auto entries = log_.Since(0);
    ASSERT_EQ(entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[static_cast<size_t>(i)].record.address, i + 1);
        EXPECT_EQ(entries[static_cast<size_t>(i)].record.origin, ExchangeRecord::Origin::Range);
    }
    const TrafficRow refused = FormatTrafficRow(entries[0].record, StationModel::Di3420);
    EXPECT_TRUE(refused.meaning.startsWith("refused 51: ")) << refused.meaning.toStdString();
    EXPECT_EQ(entries[2].record.result, link_result::kTimeout);
}

// The core has no transport at all here, so the broadcast can only leave through the callback, and
// the log must still receive a record from the core itself.
TEST(TrafficBroadcast, IsRecordedOnceAndLeavesHealthAlone) {
    TrafficLog log;
    ConsoleCore core({nullptr, nullptr, nullptr, nullptr});
    core.SetExchangeObserver(&log);
    core.SetTransportKind(TransportKind::EthernetUdp);
    int sent = 0;
    // The payload is address 0 followed by the three characters of C21, which makes the 4 bytes
    // expected here.
    core.SetSendBroadcast([&](const uint8_t* payload, int n) {
        ++sent;
        EXPECT_EQ(payload[0], 0);
        EXPECT_EQ(n, 4);
        return link_result::kTimeout;  // "sent": nothing comes back
    });
    // The submission gives -1 although the broadcast went out, so the counter is what proves the
    // sending. The callback's time-out code must also show up as "broadcast" in the row, not as a
    // failed read.
    EXPECT_EQ(core.SubmitCommand(QStringLiteral("C21"), 1), -1);
    ASSERT_EQ(sent, 1);
    const auto entries = log.Since(0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record.origin, ExchangeRecord::Origin::Broadcast);
    const TrafficRow row = FormatTrafficRow(entries[0].record, StationModel::Da3480);
    EXPECT_EQ(row.interface, "ethernet_udp");
    EXPECT_EQ(row.address, "000");
    EXPECT_EQ(row.command, "C21");
    EXPECT_EQ(row.result, "broadcast");
    EXPECT_TRUE(log.Health().empty());
}

// The records arrive as 3, 1, 1, 2 and so on, but the rows come back ordered by address. Station 1
// has answered round trips of 1000, 3000 and 2000 us, so its median is 2000 and its worst 3000.
TEST(TrafficHealth, CountsEveryOutcomePerAddressAndKeepsSilentStationsListed) {
    TrafficLog log;
    log.OnExchange(Record(3, link_result::kBusy, 500));
    log.OnExchange(Record(1, 20, 1000, 5000));
    log.OnExchange(Record(1, 20, 3000, 6000));
    log.OnExchange(Record(2, link_result::kTimeout, 1'000'000));
    log.OnExchange(Record(1, 20, 2000, 7000));
    log.OnExchange(Record(3, link_result::kNak, 400));
    log.OnExchange(Record(2, link_result::kTimeout, 1'000'000));
    log.OnExchange(Record(3, link_result::kCrcError, 600));
    // This failure counts as an exchange but not as an answer. Its 100 us stay out of the median,
    // and its start time of 1000 must not replace the 7000 at which the station last answered.
    log.OnExchange(Record(1, -3, 100));

    const std::vector<StationHealth> rows = log.Health();
    ASSERT_EQ(rows.size(), 3u);
    const StationHealth& one = rows[0];
    EXPECT_EQ(one.address, 1);
    EXPECT_EQ(one.exchanges, 4);
    EXPECT_EQ(one.answered, 3);
    EXPECT_EQ(one.medianRoundTripUs, 2000u);
    EXPECT_EQ(one.worstRoundTripUs, 3000u);
    EXPECT_EQ(one.lastSeenMs, 7000);
    const StationHealth& two = rows[1];
    EXPECT_EQ(two.address, 2);
    EXPECT_EQ(two.exchanges, 2);
    EXPECT_EQ(two.answered, 0);
    EXPECT_EQ(two.timeouts, 2);
    // A station that has not answered has no last time to show, so the field holds a word and not
    // a time made from zero.
    EXPECT_EQ(HealthRowFields(two).last(), "never");
    const StationHealth& three = rows[2];
    EXPECT_EQ(three.busy, 1);
    EXPECT_EQ(three.naks, 1);
    EXPECT_EQ(three.crcErrors, 1);
    EXPECT_EQ(three.answered, 0);

    log.Clear();
    EXPECT_TRUE(log.Health().empty());
    EXPECT_TRUE(log.Since(0).empty());
}

// With room for 3, the seven records leave 5, 6 and 7. Sequences count every record taken, not
// places in the ring, and Since is exclusive: Since(6) gives only 7 and Since(7) nothing.
TEST(TrafficRing, KeepsTheLastNOldestFirst) {
    TrafficLog log(3);
    for (int i = 1; i <= 7; ++i) {
        log.OnExchange(Record(static_cast<uint8_t>(i), 20, 100));
    }
    const auto entries = log.Since(0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].sequence, 5u);
    EXPECT_EQ(entries[0].record.address, 5);
    EXPECT_EQ(entries[2].sequence, 7u);
    ASSERT_EQ(log.Since(6).size(), 1u);
    EXPECT_EQ(log.Since(6)[0].record.address, 7);
    EXPECT_TRUE(log.Since(7).empty());
}

// Clear empties the ring but does not restart the numbering, so a reader that remembers its last
// sequence can go on using it. Each address equals the sequence its record should get, which lets
// the loop check one against the other.
TEST(TrafficRing, SinceAfterAClearCountsOnFromTheLastSequence) {
    TrafficLog log(3);
    for (int i = 1; i <= 4; ++i) {
        log.OnExchange(Record(static_cast<uint8_t>(i), 20, 100));
    }
    log.Clear();
    EXPECT_TRUE(log.Since(0).empty());
    for (int i = 5; i <= 9; ++i) {
        log.OnExchange(Record(static_cast<uint8_t>(i), 20, 100));
    }
    // After 4, records 5 and 6 are already overwritten, so the answer starts at 7. After 20, a
    // number not reached yet, it is empty.
    struct Case {
        uint64_t after;
        std::vector<int> addresses;
    } cases[] = {{0, {7, 8, 9}}, {4, {7, 8, 9}}, {7, {8, 9}}, {8, {9}}, {9, {}}, {20, {}}};
    for (const Case& k : cases) {
        std::vector<int> addresses;
        for (const TrafficLog::Entry& e : log.Since(k.after)) {
            EXPECT_EQ(e.sequence, static_cast<uint64_t>(e.record.address)) << k.after;
            addresses.push_back(e.record.address);
        }
        EXPECT_EQ(addresses, k.addresses) << "after " << k.after;
    }
}

// A station is listed when its latest record is newer than the given sequence. The latest are 2
// for station 2, 3 for station 5 and 4 for station 7, so after 2 only stations 5 and 7 remain.
TEST(TrafficHealth, HealthSinceListsOnlyTheStationsCountedAfterIt) {
    TrafficLog log;
    log.OnExchange(Record(5, 20, 100));                     // 1
    log.OnExchange(Record(2, 20, 100));                     // 2
    log.OnExchange(Record(5, link_result::kTimeout, 100));  // 3
    log.OnExchange(Record(7, 20, 100));                     // 4
    struct Case {
        uint64_t after;
        std::vector<int> addresses;
    } cases[] = {{0, {2, 5, 7}}, {1, {2, 5, 7}}, {2, {5, 7}}, {3, {7}}, {4, {}}};
    for (const Case& k : cases) {
        std::vector<int> addresses;
        for (const StationHealth& h : log.HealthSince(k.after)) {
            addresses.push_back(h.address);
        }
        EXPECT_EQ(addresses, k.addresses) << "after " << k.after;
    }
    EXPECT_EQ(log.HealthSince(2).front().timeouts, 1) << "the whole count, not the change";
}

// Only the meaning contains a comma, so only that field is quoted. The same row given twice shows
// that every line, the last one too, ends in CR LF.
TEST(TrafficCsv, HasAHeaderCrLfLinesAndQuotesFieldsWithCommas) {
    TrafficRow row;
    row.time = "10:11:12.013";
    row.interface = "RS232";
    row.address = "001";
    row.command = "C10";
    row.reply = "01 50 31 30";
    row.meaning = "status: ch1 260 C Heating, ch2 000 C Off";
    row.result = "ok";
    row.roundTrip = "2.50 ms";
    EXPECT_EQ(TrafficCsv({row, row}),
              "time,interface,address,command,reply,meaning,result,round trip\r\n"
              "10:11:12.013,RS232,001,C10,01 50 31 30,\"status: ch1 260 C Heating, ch2 000 C "
              "Off\",ok,2.50 ms\r\n"
              "10:11:12.013,RS232,001,C10,01 50 31 30,\"status: ch1 260 C Heating, ch2 000 C "
              "Off\",ok,2.50 ms\r\n");
}

// An address of -1 lets every station through. Busy passes both its own filter and the wider
// Failed one.
TEST(TrafficFilter, ByAddressAndResult) {
    const ExchangeRecord busy = Record(3, link_result::kBusy, 1);
    EXPECT_TRUE(PassesFilter(busy, -1, ResultFilter::Any));
    EXPECT_TRUE(PassesFilter(busy, 3, ResultFilter::Busy));
    EXPECT_TRUE(PassesFilter(busy, 3, ResultFilter::Failed));
    EXPECT_FALSE(PassesFilter(busy, 2, ResultFilter::Any));
    EXPECT_FALSE(PassesFilter(busy, -1, ResultFilter::Answered));
    EXPECT_FALSE(PassesFilter(busy, -1, ResultFilter::Nak));
    EXPECT_TRUE(PassesFilter(Record(1, 20, 1), -1, ResultFilter::Answered));
}

// A refusal and a stale reply, as the worker records them.
ExchangeRecord WithReply(ExchangeRecord r, std::initializer_list<uint8_t> reply, bool stale) {
    // The record came in by value, so the caller's stays as it was. The result is left as Record
    // set it; only the reply bytes, their count and the stale mark change.
    std::copy(reply.begin(), reply.end(), r.reply.begin());
    r.replyLength = static_cast<uint8_t>(reply.size());
    r.stale = stale;
    return r;
}

// All three records have the same positive result, so the result alone cannot tell them apart: the
// refusal shows in the N of its reply and the stale one in its mark.
TEST(TrafficRefusalsAndStaleReplies, AreFailuresInTheRowTheFilterAndTheHealth) {
    const ExchangeRecord refused =
        WithReply(Record(1, 11, 900), {1, 'N', '1', '0', '0', '8'}, false);
    const ExchangeRecord stale = WithReply(Record(1, 11, 0), {1, 'P', '3', '0', 0, 0, 0}, true);
    const ExchangeRecord answered =
        WithReply(Record(1, 11, 800), {1, 'P', '1', '0', 0, 0, 0}, false);

    EXPECT_EQ(FormatTrafficRow(refused, StationModel::Di3420).result, "refused");
    // Without a model the refusal must still be recognised and its parameter number, 10, read from
    // the reply.
    EXPECT_TRUE(FormatTrafficRow(refused, std::nullopt).meaning.startsWith("refused 10"));
    EXPECT_EQ(FormatTrafficRow(stale, std::nullopt).result, "stale reply");
    EXPECT_EQ(FormatTrafficRow(answered, std::nullopt).result, "ok");

    // The refused record passes both filters, because the station did reply but did not accept the
    // command. The stale one is a failure only, since it answers no current request.
    struct Case {
        const ExchangeRecord* record;
        bool answered;
        bool failed;
    } cases[] = {{&refused, true, true}, {&stale, false, true}, {&answered, true, false}};
    for (const Case& c : cases) {
        const std::string what = FormatTrafficRow(*c.record, std::nullopt).result.toStdString();
        EXPECT_EQ(PassesFilter(*c.record, -1, ResultFilter::Answered), c.answered) << what;
        EXPECT_EQ(PassesFilter(*c.record, -1, ResultFilter::Failed), c.failed) << what;
        EXPECT_FALSE(PassesFilter(*c.record, -1, ResultFilter::Timeout)) << what;
    }

    TrafficLog log;
    for (const ExchangeRecord& r : {refused, stale, answered}) {
        log.OnExchange(r);
    }
    ASSERT_EQ(log.Health().size(), 1u);
    const StationHealth h = log.Health().front();
    EXPECT_EQ(h.exchanges, 2) << "a stale reply is no exchange of its own";
    EXPECT_EQ(h.refused, 1);
    EXPECT_EQ(h.staleReplies, 1);
    const QStringList fields = HealthRowFields(h);
    // Fields are found by their column's name, so the checks survive a new column order. The equal
    // sizes are asserted first because the header's index is used on the fields.
    ASSERT_EQ(fields.size(), HealthColumns().size());
    EXPECT_EQ(fields[HealthColumns().indexOf("refused")], "1");
    EXPECT_EQ(fields[HealthColumns().indexOf("stale")], "1");
}

}  // namespace

int main(int argc, char** argv) {
    // The application object lives in main, around all tests, for the Qt code they run. It keeps a
    // reference to argc, which therefore has to outlive it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
