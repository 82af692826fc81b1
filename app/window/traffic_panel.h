#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "station_model.h"
#include "traffic_command_filter.h"
#include "traffic_log.h"
#include "traffic_rows.h"

class IPrompts;
class QComboBox;
class QLineEdit;
class QSplitter;
class QPushButton;
class QTableView;
class QTableWidget;

// The exchanges shown, formatted only when a row is drawn.
class TrafficTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using ModelOf = std::function<StationModel()>;
    TrafficTableModel(ModelOf model, int capacity, QObject* parent);

    void Append(const std::vector<ExchangeRecord>& records);
    void Reset(const std::vector<ExchangeRecord>& records);
    std::vector<TrafficRow> Rows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const TrafficRow& RowAt(int row) const;

    ModelOf model_;
    const size_t capacity_;
    std::deque<ExchangeRecord> records_;
    mutable std::deque<std::optional<TrafficRow>> rows_;
};

// The "Traffic" panel: every exchange of the link with its reply, result and round trip, and
// the health of each station address; filter (address, result, command), pause, clear and save
// as CSV. The list follows new rows unless the user scrolled up; it shows at least kMinimumRows.
class TrafficPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMinimumRows = 8;

    TrafficPanel(TrafficLog& log, TrafficTableModel::ModelOf model, IPrompts& prompts,
                 QWidget* parent);

    // What the panel has redrawn from the log, for tests and benchmarks.
    struct Work {
        int pulls = 0;       // calls that took new exchanges from the log
        int healthRows = 0;  // health rows written
    };

    // The timer's handler: pulls while the panel is shown.
    void Tick();
    // Takes what the log has gathered since the last call.
    void Pull();
    void SetPaused(bool paused);
    void Clear();
    // Writes the shown rows; false (with a message) when the file cannot be written.
    bool SaveTo(const QString& path);

    QTableView* rowsView() const { return rowsView_; }
    QLineEdit* commandFilter() const { return command_; }
    // Whether new rows scroll the list to its end.
    bool followsNewRows() const { return followTail_; }
    QTableWidget* healthTable() const { return health_; }
    TrafficTableModel& model() { return *model_; }
    const Work& work() const { return work_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ApplyFilter();
    bool Shows(const ExchangeRecord& record) const;
    // Widens the columns of the rows view to the texts of rows first..last (never narrower).
    void FitColumns(int first, int last);
    // Writes the rows of the stations whose counts changed, keeping address order.
    void UpdateHealth(const std::vector<StationHealth>& changed);
    int AddressFilter() const;
    ResultFilter ResultChoice() const;

    TrafficLog& log_;
    IPrompts& prompts_;
    TrafficTableModel* model_ = nullptr;
    QTableView* rowsView_ = nullptr;
    QTableWidget* health_ = nullptr;
    QComboBox* address_ = nullptr;
    QComboBox* result_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLineEdit* command_ = nullptr;
    TrafficCommandFilter commandFilter_;
    QSplitter* tables_ = nullptr;
    bool tablesSized_ = false;
    bool followTail_ = true;
    QTimer timer_;
    uint64_t seen_ = 0;
    bool paused_ = false;
    std::deque<ExchangeRecord> pulled_;  // everything taken, bounded like the log
    std::vector<int> healthAddresses_;   // the health table's addresses, row by row
    QString lastSavePath_;
    Work work_;
};

struct ConsoleControls;

// Puts a hidden panel below the console's body and a "Traffic" toggle at the end of its
// connection row.
TrafficPanel* AttachTrafficPanel(ConsoleControls& controls, TrafficLog& log,
                                 TrafficTableModel::ModelOf model, IPrompts& prompts);
