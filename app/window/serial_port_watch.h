#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Tells when a serial adapter is plugged in or out: udev's monitor of the tty subsystem, read on
// the window thread. Several events of one plug come as one portsChanged, a moment after the
// last, when the device node is there (or gone).
class SerialPortWatch : public QObject {
    Q_OBJECT
  public:
    explicit SerialPortWatch(QObject* parent = nullptr);
    ~SerialPortWatch() override;
    SerialPortWatch(const SerialPortWatch&) = delete;
    SerialPortWatch& operator=(const SerialPortWatch&) = delete;

    // False where udev cannot be reached (a container without it): the list is then kept as
    // filled at start.
    bool Watching() const { return notifier_ != nullptr; }

  signals:
    void portsChanged();

  private:
    void Drain();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
};
