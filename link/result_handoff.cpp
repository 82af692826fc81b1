#include "result_handoff.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "posting_unseen.h"

// Outlives the hand-off object as long as a queued call still refers to it.
struct ResultHandoff::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool aborted = false;
    Handler handler;
};

namespace {

struct Ticket {
    bool done = false;  // guarded by Shared::lock
};

// Owned only by the queued call: marks the delivery finished when the call is destroyed, which
// happens after it has run and also when it is dropped unrun (its context object went away),
// so that Deliver never waits for a call that will not come.
template <typename SharedState>
class FinishOnDestroy {
  public:
    FinishOnDestroy(std::shared_ptr<SharedState> shared, std::shared_ptr<Ticket> ticket)
        : shared_(std::move(shared)), ticket_(std::move(ticket)) {}
    ~FinishOnDestroy() {
        {
            std::lock_guard guard(shared_->lock);
            ticket_->done = true;
        }
        shared_->changed.notify_all();
    }
    FinishOnDestroy(const FinishOnDestroy&) = delete;
    FinishOnDestroy& operator=(const FinishOnDestroy&) = delete;

  private:
    std::shared_ptr<SharedState> shared_;
    std::shared_ptr<Ticket> ticket_;
};

}  // namespace

ResultHandoff::ResultHandoff(QObject* context, Handler handler)
    : context_(context), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
}

ResultHandoff::~ResultHandoff() {
    Abort();
}

void ResultHandoff::Deliver(const LinkResultMessage& m) {
    const std::shared_ptr<Shared> shared = shared_;
    {
        std::lock_guard guard(shared->lock);
        if (shared->aborted) {
            return;
        }
    }
    if (context_ == nullptr || QThread::currentThread() == context_->thread()) {
        if (shared->handler) {
            shared->handler(m);
        }
        return;
    }

    std::shared_ptr<Ticket> ticket;
    {
        const PostingUnseenByThreadSanitizer unseen;
        ticket = std::make_shared<Ticket>();
        auto finish = std::make_shared<FinishOnDestroy<Shared>>(shared, ticket);
        QMetaObject::invokeMethod(
            context_,
            [shared, m, finish = std::move(finish)]() {
                {
                    std::lock_guard guard(shared->lock);
                    if (shared->aborted) {
                        return;
                    }
                }
                if (shared->handler) {
                    shared->handler(m);
                }
            },
            Qt::QueuedConnection);
    }

    std::unique_lock guard(shared->lock);
    shared->changed.wait(guard, [&] { return shared->aborted || ticket->done; });
}

void ResultHandoff::Abort() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->aborted = true;
    }
    shared_->changed.notify_all();
}
