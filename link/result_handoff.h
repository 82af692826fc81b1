#pragma once

#include <functional>
#include <memory>

#include "link_worker.h"

class QObject;

// Hands link results from the worker thread to the thread of a context object (the console
// window) and waits there until they are handled, so the worker never runs ahead of the console.
// Abort() releases every waiting and later delivery, so closing the console cannot deadlock with
// a result that is on its way.
class ResultHandoff {
  public:
    using Handler = std::function<void(const LinkResultMessage&)>;

    ResultHandoff(QObject* context, Handler handler);
    ~ResultHandoff();  // aborts: a call still queued must not reach a handler that is gone
    ResultHandoff(const ResultHandoff&) = delete;
    ResultHandoff& operator=(const ResultHandoff&) = delete;

    // The context must outlive every Deliver call, or Abort() must be called before it goes.
    // Runs the handler on the context's thread and returns once it has run, or once Abort() is
    // called. On the context's own thread the handler runs directly.
    void Deliver(const LinkResultMessage& m);
    // From any thread: a waiting Deliver returns at once and no handler runs any more.
    void Abort();

  private:
    struct Shared;

    QObject* context_;
    std::shared_ptr<Shared> shared_;
};
