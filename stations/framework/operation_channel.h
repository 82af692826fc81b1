#pragma once

#include <QString>
#include <QWidget>

#include <array>

#include "command_set.h"
#include "station_model.h"

class IConsoleServices;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct ChannelStatusView;
struct StationState;

// The station's numbers of one channel's controls on an operation page.
struct OperationChannelIds {
    int open = 0;
    int lock = 0;
    int suctionGun = 0;  // 0: the channel has no suction gun
    int type = 0;
    int setTempe = 0;
    int set = 0;
    int tempe = 0;
    std::array<int, 3> shortcuts{};
    int runStatus = 0;
};

// Which channel of which soldering model the controls serve.
struct OperationChannelSpec {
    StationModel model = StationModel::Di3420;
    Channel channel = Channel::One;
    // "Channel1 "/"Channel2 " where the page repeats the controls; prefixes their names.
    QString prefix;
    OperationChannelIds ids;
};

// The controls of one soldering channel on an operation page: on/off, lock (and the suction
// gun on model 3310), type, run status and temperature read-outs, the typed set temperature
// and the three shortcuts. Commands go to the station as the user clicks; a refresh from the
// station only changes what is shown.
class COperationChannel : public QWidget {
    Q_OBJECT

  public:
    COperationChannel(IConsoleServices& console, StationState& state,
                      const OperationChannelSpec& spec, QWidget* parent);

    void Show(const ChannelStatusView& view);

    void OnOpenClicked();
    void OnLockClicked();
    void OnSuctionGunClicked();
    void OnSet();
    // k: shortcut 0..2.
    void OnShortcut(int k);

    QLineEdit* SetTempeEdit() const { return setTempe_; }

  private:
    QString Named(const QString& name) const { return spec_.prefix + name; }
    QCheckBox* CheckBox(const QString& caption, int controlId);
    int RecordIndex() const { return static_cast<int>(spec_.channel) - 1; }
    void SendSwitch(const QCheckBox& box, const QString& on, const QString& off);
    void BuildLayout();

    IConsoleServices& console_;
    StationState& state_;
    const OperationChannelSpec spec_;

    QCheckBox* open_ = nullptr;
    QCheckBox* lock_ = nullptr;
    QCheckBox* suctionGun_ = nullptr;  // model 3310 only
    QLabel* typeLabel_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* setTempeLabel_ = nullptr;
    QLineEdit* setTempe_ = nullptr;
    QPushButton* set_ = nullptr;
    QLabel* tempeLabel_ = nullptr;
    QLabel* tempe_ = nullptr;
    QGroupBox* shortcutGroup_ = nullptr;
    std::array<QPushButton*, 3> shortcuts_{};
    QLabel* runStatusLabel_ = nullptr;
    QLabel* runStatus_ = nullptr;
};
