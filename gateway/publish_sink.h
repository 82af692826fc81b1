#pragma once

#include <QByteArray>
#include <QString>

// How a message travels to the broker.
enum class Delivery {
    // Retained, QoS 0, the latest value only: a newer value replaces one not sent yet (status,
    // counters). A reconnection sends the latest again.
    Latest,
    // Retained, QoS 1, the latest value only: availability. Sent again after every
    // reconnection and at an interval, so that nothing older can stay on the broker.
    State,
    // Not retained, QoS 1, each one in order, in a bounded queue: command results.
    Event,
};

// Where the poller's messages go: the broker link in the program, a recorder in a test.
class IPublishSink {
  public:
    virtual ~IPublishSink() = default;
    virtual void Publish(const QString& topic, const QByteArray& payload, Delivery delivery) = 0;
};
