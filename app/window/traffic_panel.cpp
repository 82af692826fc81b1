/*
 * Shows the logged exchanges as a filtered table next to a table of each station's health,
 * refreshed by a timer while the panel is visible. Pull takes the log entries newer than seen_,
 * keeps them all in pulled_ and appends those that pass the filters to the table model. A filter
 * change rebuilds the model from pulled_ without going back to the log. The model formats a row
 * when it is first read and caches the text. AttachTrafficPanel puts the panel, hidden at first,
 * into the console's splitter and ties it to a toggle button.
 */
#include "traffic_panel.h"

#include <QComboBox>

#include <algorithm>
#include <iterator>

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "body_area.h"
#include "console_controls.h"

#include "prompts.h"

namespace {

constexpr int kPullIntervalMs = 250;
// Rows measured for the column widths after a pull or a filter change.
constexpr int kFitRows = 50;
// The widest each column grows, in digits: time, interface, address, command, reply, meaning,
// result. The reply's bytes give way first, so that the result stays in view; a cut text is
// whole in its tooltip.
constexpr int kMaxColumnChars[] = {16, 14, 8, 16, 12, 26, 40};

const std::pair<const char*, ResultFilter> kResultChoices[] = {
    {"any result", ResultFilter::Any}, {"answered", ResultFilter::Answered},
    {"failed", ResultFilter::Failed},  {"time-out", ResultFilter::Timeout},
    {"CRC error", ResultFilter::Crc},  {"NAK", ResultFilter::Nak},
    {"BUSY", ResultFilter::Busy},
};

}  // namespace

// A capacity below 1 counts as 1, which also keeps a negative value from turning into a huge
// size_t.
TrafficTableModel::TrafficTableModel(ModelOf model, int capacity, QObject* parent)
    : QAbstractTableModel(parent),
      model_(std::move(model)),
      capacity_(static_cast<size_t>(std::max(capacity, 1))) {}

void TrafficTableModel::Append(const std::vector<ExchangeRecord>& records) {
    if (records.empty()) {
        return;
    }
    // Old rows go first to make room. With capacity 5, 4 rows held and 3 new, room is 1 and drop
    // is 2; 2 rows stay and the new ones become rows 2 to 4. The inner min keeps the unsigned
    // subtraction from wrapping.
    const size_t room = capacity_ - std::min(capacity_, records_.size());
    const size_t drop =
        records.size() > room ? std::min(records.size() - room, records_.size()) : 0;
    if (drop > 0) {
        beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
        records_.erase(records_.begin(), records_.begin() + static_cast<long>(drop));
        // records_ and rows_ share their index, so each change to one needs the same change to the
        // other.
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<long>(drop));
        endRemoveRows();
    }
    // More new records than the table holds: only the last ones are kept.
    const size_t skip = records.size() > capacity_ ? records.size() - capacity_ : 0;
    const int first = static_cast<int>(records_.size());
    beginInsertRows({}, first, first + static_cast<int>(records.size() - skip) - 1);
    for (size_t i = skip; i < records.size(); ++i) {
        records_.push_back(records[i]);
        rows_.emplace_back();
    }
    endInsertRows();
}

// Replaces the whole content, and with it the cached texts, so that each row is formatted anew
// when next read.
void TrafficTableModel::Reset(const std::vector<ExchangeRecord>& records) {
    beginResetModel();
    records_.clear();
    rows_.clear();
    const size_t skip = records.size() > capacity_ ? records.size() - capacity_ : 0;
    for (size_t i = skip; i < records.size(); ++i) {
        records_.push_back(records[i]);
        rows_.emplace_back();
    }
    endResetModel();
}

// Formats the rows that have not been read yet, so the result is complete whatever was scrolled
// into view.
std::vector<TrafficRow> TrafficTableModel::Rows() const {
    std::vector<TrafficRow> rows;
    for (int i = 0; i < rowCount(); ++i) {
        rows.push_back(RowAt(i));
    }
    return rows;
}

// The station model is asked for when a row is first read, and the text then stays until the row
// is dropped or the table is reset. The reference is into the cache, so do not keep it across
// Append or Reset.
const TrafficRow& TrafficTableModel::RowAt(int row) const {
    std::optional<TrafficRow>& cached = rows_[static_cast<size_t>(row)];
    if (!cached) {
        cached = FormatTrafficRow(records_[static_cast<size_t>(row)], model_());
    }
    return *cached;
}

int TrafficTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
    static const int columns = static_cast<int>(TrafficColumns().size());
    return parent.isValid() ? 0 : columns;
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    // The tooltip gets the same text as the cell, which is how a cut text can still be read whole.
    return TrafficRowField(RowAt(index.row()), index.column());
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // value() gives an empty string for a section out of range.
    return TrafficColumns().value(section);
}

TrafficPanel::TrafficPanel(TrafficLog& log, TrafficTableModel::ModelOf model, IPrompts& prompts,
                           QWidget* parent)
    : QWidget(parent), log_(log), prompts_(prompts) {
    setObjectName(QStringLiteral("Traffic"));
    setAccessibleName(QStringLiteral("Traffic"));

    address_ = new QComboBox(this);
    address_->setObjectName(QStringLiteral("TrafficAddress"));
    address_->setAccessibleName(QStringLiteral("Address filter"));
    // The item data, not the text, is what AddressFilter reads; -1 lies outside 0 to 255, so it
    // cannot be mistaken for a station.
    address_->addItem(QStringLiteral("any address"), -1);
    for (int a = 0; a <= 255; ++a) {
        address_->addItem(QString::asprintf("%03d", a), a);
    }
    result_ = new QComboBox(this);
    result_->setObjectName(QStringLiteral("TrafficResult"));
    result_->setAccessibleName(QStringLiteral("Result filter"));
    for (const auto& [text, choice] : kResultChoices) {
        // Stored as int and cast back in ResultChoice.
        result_->addItem(QString::fromLatin1(text), static_cast<int>(choice));
    }
    command_ = new QLineEdit(this);
    command_->setObjectName(QStringLiteral("TrafficCommand"));
    command_->setAccessibleName(QStringLiteral("Command filter"));
    command_->setPlaceholderText(QStringLiteral("command (-C10 hides polls)"));
    command_->setToolTip(QStringLiteral(
        "Shows the commands that begin with the words typed; a word after '-' hides them"));
    command_->setClearButtonEnabled(true);
    command_->setMinimumWidth(22 * fontMetrics().horizontalAdvance(QLatin1Char('0')));
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setObjectName(QStringLiteral("TrafficPause"));
    pause_->setCheckable(true);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("TrafficClear"));
    auto* save = new QPushButton(QStringLiteral("Save..."), this);
    save->setObjectName(QStringLiteral("TrafficSave"));
    for (QPushButton* b : {pause_, clear, save}) {
        b->setAccessibleName(b->text());
        // Push buttons in a QDialog are auto-default, and Enter in the command field could then
        // press one of them.
        b->setAutoDefault(false);
    }

    model_ = new TrafficTableModel(std::move(model), log.capacity(), this);
    rowsView_ = new QTableView(this);
    rowsView_->setObjectName(QStringLiteral("TrafficRows"));
    rowsView_->setAccessibleName(QStringLiteral("Exchanges"));
    rowsView_->setModel(model_);
    rowsView_->verticalHeader()->hide();
    rowsView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    rowsView_->horizontalHeader()->setStretchLastSection(true);
    rowsView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each column starts as wide as its caption and grows with what it shows.
    for (int c = 0; c < model_->columnCount(); ++c) {
        // FitColumns only widens, so the default widths have to be taken away first.
        rowsView_->setColumnWidth(c, 0);
    }
    // A last row before the first makes the row range empty: only the captions are measured.
    FitColumns(0, -1);
    // A header and kMinimumRows rows, whatever else the window holds.
    rowsView_->setMinimumHeight(rowsView_->horizontalHeader()->sizeHint().height() +
                                kMinimumRows * rowsView_->verticalHeader()->defaultSectionSize() +
                                2 * rowsView_->frameWidth() +
                                rowsView_->horizontalScrollBar()->sizeHint().height());
    rowsView_->setSelectionBehavior(QAbstractItemView::SelectRows);

    health_ = new QTableWidget(0, static_cast<int>(HealthColumns().size()), this);
    health_->setObjectName(QStringLiteral("TrafficHealth"));
    health_->setAccessibleName(QStringLiteral("Station health"));
    health_->setHorizontalHeaderLabels(HealthColumns());
    health_->verticalHeader()->hide();
    health_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths from the captions and the widest value each column shows, set once: measuring
    // every cell again on each change would cost more than the rest of a tick.
    const QStringList widest = {QStringLiteral("000"),        QStringLiteral("0000000"),
                                QStringLiteral("0000000"),    QStringLiteral("0000000"),
                                QStringLiteral("0000000"),    QStringLiteral("0000000"),
                                QStringLiteral("0000000"),    QStringLiteral("0000.00 ms"),
                                QStringLiteral("0000.00 ms"), QStringLiteral("00:00:00")};
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QStringList captions = HealthColumns();
    for (int c = 0; c < captions.size(); ++c) {
        const int text = std::max(fontMetrics().horizontalAdvance(captions[c]),
                                  fontMetrics().horizontalAdvance(widest.value(c)));
        // One digit's width is added as spare room around the text.
        health_->setColumnWidth(c, text + em);
    }
    health_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Traffic"), this));
    bar->addWidget(address_);
    bar->addWidget(result_);
    bar->addWidget(command_);
    bar->addWidget(pause_);
    bar->addWidget(clear);
    bar->addWidget(save);
    bar->addStretch();
    auto* tables = new QSplitter(Qt::Horizontal, this);
    tables->setObjectName(QStringLiteral("TrafficTables"));
    tables->addWidget(rowsView_);
    tables->addWidget(health_);
    // Extra width goes to the exchanges; the health table keeps its own.
    tables->setStretchFactor(0, 1);
    tables->setStretchFactor(1, 0);
    tables->setChildrenCollapsible(false);
    tables_ = tables;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(tables, 1);

    // activated comes only from a user's choice. Code that sets an index has to call ApplyFilter
    // itself.
    connect(address_, QOverload<int>::of(&QComboBox::activated), this, [this] { ApplyFilter(); });
    connect(result_, QOverload<int>::of(&QComboBox::activated), this, [this] { ApplyFilter(); });
    // Unlike the combo boxes' signal, textChanged also comes when code or the clear button changes
    // the text.
    connect(command_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        commandFilter_ = TrafficCommandFilter(typed);
        ApplyFilter();
    });
    // The user scrolling up stops the list following; back at the end it follows again. A
    // shorter view or more rows move only the end, and a following list goes with it.
    QScrollBar* rowsBar = rowsView_->verticalScrollBar();
    connect(rowsBar, &QScrollBar::valueChanged, this,
            [this, rowsBar](int value) { followTail_ = value >= rowsBar->maximum(); });
    connect(rowsBar, &QScrollBar::rangeChanged, this, [this, rowsBar](int, int maximum) {
        if (followTail_) {
            rowsBar->setValue(maximum);
        }
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    connect(clear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(save, &QPushButton::clicked, this, [this] {
        // Opens where the last save went.
        const QString path =
            prompts_.SaveFile(QStringLiteral("Save traffic"),
                              QStringLiteral("CSV (*.csv);;All files (*)"), lastSavePath_);
        // An empty path means the dialog was cancelled, and the last path is kept.
        if (!path.isEmpty()) {
            lastSavePath_ = path;
            SaveTo(path);
        }
    });
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(kPullIntervalMs);
}

void TrafficPanel::Tick() {
    // A hidden panel costs no formatting or measuring; the toggle's handler pulls what has
    // gathered once the panel is shown.
    if (isVisible()) {
        Pull();
    }
}

// Takes over everything logged after seen_, the sequence number of the last entry taken. Also
// called directly on resume and on showing, so it must cope with nothing being new.
void TrafficPanel::Pull() {
    if (paused_ || log_.lastSequence() == seen_) {
        return;  // nothing arrived: nothing to redraw
    }
    ++work_.pulls;
    // The loop moves seen_ forward, but the health query below needs the mark from before it.
    const uint64_t before = seen_;
    const std::vector<TrafficLog::Entry> entries = log_.Since(seen_);
    std::vector<ExchangeRecord> shown;
    for (const TrafficLog::Entry& e : entries) {
        seen_ = e.sequence;
        // Kept whether or not it passes the filters, so that a later filter change can bring it
        // into view.
        pulled_.push_back(e.record);
        if (Shows(e.record)) {
            shown.push_back(e.record);
        }
    }
    // Bounds pulled_ by the log's capacity, the oldest going first.
    while (pulled_.size() > static_cast<size_t>(log_.capacity())) {
        pulled_.pop_front();
    }
    const int first = model_->rowCount();
    model_->Append(shown);
    if (!shown.empty()) {
        // Only the newest rows are measured: the rest were measured when they came.
        const int last = model_->rowCount() - 1;
        FitColumns(std::max({first - static_cast<int>(shown.size()) + 1, last - kFitRows + 1, 0}),
                   last);
        if (followTail_) {
            rowsView_->scrollToBottom();
        }
    }
    // Outside the test above because the health table does not follow the filters: a station's
    // counts change even when none of its exchanges is shown.
    UpdateHealth(log_.HealthSince(before));
}

void TrafficPanel::SetPaused(bool paused) {
    paused_ = paused;
    // When called from code, this emits toggled and enters SetPaused once more with the same
    // value. The inner setChecked then changes nothing, so it ends there, and a second Pull finds
    // nothing new.
    pause_->setChecked(paused);
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    pause_->setAccessibleName(pause_->text());
    if (!paused) {
        // Brings in what was logged during the pause at once, without waiting for the next tick.
        Pull();
    }
}

// Empties the log itself, not just the view. seen_ is taken after that, so the next Pull starts
// from the log's state once cleared. The filters and the pause stay as they are.
void TrafficPanel::Clear() {
    log_.Clear();
    seen_ = log_.lastSequence();
    pulled_.clear();
    model_->Reset({});
    health_->setRowCount(0);
    // Must be emptied together with the rows, since an address's index here is its row number.
    healthAddresses_.clear();
}

// Writes the rows in the table, so the filters decide what is saved. An existing file is replaced.
bool TrafficPanel::SaveTo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(TrafficCsv(model_->Rows())) < 0 || !file.flush()) {
        prompts_.Message(QStringLiteral("cannot write ") + path, QStringLiteral("ZR_Tool"));
        return false;
    }
    return true;
}

bool TrafficPanel::Shows(const ExchangeRecord& record) const {
    return PassesFilter(record, AddressFilter(), ResultChoice()) && commandFilter_.Passes(record);
}

// Works from pulled_ alone, so filters can also be changed while the panel is paused.
void TrafficPanel::ApplyFilter() {
    std::vector<ExchangeRecord> shown;
    for (const ExchangeRecord& r : pulled_) {
        if (Shows(r)) {
            shown.push_back(r);
        }
    }
    model_->Reset(shown);
    const int last = model_->rowCount() - 1;
    // Measures the last kFitRows rows: with 120 rows, last is 119 and the range 70 to 119. With no
    // rows last is -1, and only the captions count.
    FitColumns(std::max(last - kFitRows + 1, 0), last);
    // A new filter goes to the newest row even if the user had scrolled up before.
    followTail_ = true;
    rowsView_->scrollToBottom();
}

// Widens columns to fit their captions and the rows first to last, both included. It never narrows
// one, so widths do not jump about as rows come and go. Reading a cell formats its row, which is
// why callers keep the range short.
void TrafficPanel::FitColumns(int first, int last) {
    const QFontMetrics metrics = rowsView_->fontMetrics();
    const int padding = metrics.horizontalAdvance(QLatin1Char('0')) + 4;
    QHeaderView* header = rowsView_->horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c) {
        int wanted = header->fontMetrics().horizontalAdvance(
                         model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                     padding;
        for (int r = first; r <= last; ++r) {
            const QString text = model_->data(model_->index(r, c), Qt::DisplayRole).toString();
            wanted = std::max(wanted, metrics.horizontalAdvance(text) + padding);
        }
        // A column beyond the table of limits takes the first limit.
        const int most = c < static_cast<int>(std::size(kMaxColumnChars)) ? kMaxColumnChars[c]
                                                                          : kMaxColumnChars[0];
        // The limit holds for the caption too. With digits 7 pixels wide, column 0 stops at 16 * 7
        // = 112, even if a text needs 151.
        wanted = std::min(wanted, most * metrics.horizontalAdvance(QLatin1Char('0')));
        if (wanted > header->sectionSize(c)) {
            rowsView_->setColumnWidth(c, wanted);
        }
    }
}

void TrafficPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done once, at the first show with a real width, so that a division the user has dragged
    // survives hiding and showing.
    if (!tablesSized_ && tables_->width() > 0) {
        // The health table as wide as its columns, when the rows keep half the panel.
        tablesSized_ = true;
        int healthWidth =
            2 * health_->frameWidth() + health_->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < health_->columnCount(); ++c) {
            healthWidth += health_->columnWidth(c);
        }
        // With 1000 pixels in all, a health table wanting 620 gets 500 and the rows the other 500.
        healthWidth = std::min(healthWidth, tables_->width() / 2);
        tables_->setSizes({tables_->width() - healthWidth, healthWidth});
    }
}

// Updates only the stations handed in and adds a row for an address not seen before.
// healthAddresses_ is sorted and runs parallel to the rows, so one search gives both the row and
// the place to insert: with 3 and 9 listed, 5 goes in as row 1.
void TrafficPanel::UpdateHealth(const std::vector<StationHealth>& changed) {
    for (const StationHealth& h : changed) {
        const auto at =
            std::lower_bound(healthAddresses_.begin(), healthAddresses_.end(), h.address);
        // Worked out before the insert below, which may invalidate the iterator.
        const int row = static_cast<int>(at - healthAddresses_.begin());
        if (at == healthAddresses_.end() || *at != h.address) {
            healthAddresses_.insert(at, h.address);
            health_->insertRow(row);
        }
        ++work_.healthRows;
        const QStringList fields = HealthRowFields(h);
        for (int c = 0; c < fields.size(); ++c) {
            auto* item = health_->item(row, c);
            // Cells are created once, owned by the table from setItem on, and afterwards only get
            // new text.
            if (item == nullptr) {
                item = new QTableWidgetItem;
                health_->setItem(row, c, item);
            }
            item->setText(fields[c]);
        }
    }
}

int TrafficPanel::AddressFilter() const {
    return address_->currentData().toInt();
}

ResultFilter TrafficPanel::ResultChoice() const {
    return static_cast<ResultFilter>(result_->currentData().toInt());
}

TrafficPanel* AttachTrafficPanel(ConsoleControls& controls, TrafficLog& log,
                                 TrafficTableModel::ModelOf model, IPrompts& prompts) {
    auto* panel = new TrafficPanel(log, std::move(model), prompts, controls.splitter);
    // The sizes and stretch factors below take the body as index 0 and the panel as index 1, so
    // the panel has to be the splitter's second widget.
    controls.splitter->addWidget(panel);
    // Matches the toggle, which starts unchecked.
    panel->hide();
    auto* toggle = new QToolButton(controls.body);
    toggle->setObjectName(QStringLiteral("TrafficToggle"));
    toggle->setText(QStringLiteral("Traffic"));
    toggle->setAccessibleName(QStringLiteral("Traffic"));
    toggle->setToolTip(QStringLiteral("Show every exchange and the health of each station"));
    toggle->setCheckable(true);
    controls.connectionRow->addWidget(toggle);
    QSplitter* splitter = controls.splitter;
    BodyArea* body = controls.bodyArea;
    // A taller window makes the panel taller; the body keeps what it needs when there is room,
    // else it scrolls and the panel keeps its rows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // With the panel as context object the connection ends when the panel is destroyed, so the
    // lambda does not run with a dead panel.
    QObject::connect(toggle, &QToolButton::toggled, panel, [panel, splitter, body](bool shown) {
        body->SetShared(shown);
        // Made visible before the sizes are set, since a splitter gives a hidden widget no room.
        panel->setVisible(shown);
        if (shown) {
            const int total = splitter->height() - splitter->handleWidth();
            const int panelHeight = panel->minimumSizeHint().height();
            // With a total of 800 and a panel minimum of 250, a body of 400 gets its 400 and the
            // panel the rest; a body of 600 is cut to 550. The body's own minimum comes last and
            // wins, even if the panel then gets less than its minimum.
            const int bodyHeight =
                std::max(std::min(body->BodyHeight(), total - panelHeight), body->minimumHeight());
            // At least 1, because a size of 0 can collapse the panel.
            splitter->setSizes({bodyHeight, std::max(total - bodyHeight, 1)});
            // The timer skipped the panel while it was hidden, so the table is filled now and not
            // at the next tick.
            panel->Pull();
        }
    });
    return panel;
}
