#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "command_sequences.h"
#include "ichild_dlg.h"
#include "model_table.h"
#include "station_model.h"
#include "station_state.h"

class CPollingPage;
class CStationPage;
class IConsoleServices;
class QAction;
class QGridLayout;
class QToolBar;

// A model's container: the toolbar, one page under it, the station state and the short read
// that fills a page when its button is pressed. The console hands it every link result of
// the selected model.
class CStationContainer : public QWidget, public IChildDlg {
    Q_OBJECT

  public:
    // Replies are copied into a buffer of this size before decoding; longer ones are cut.
    static constexpr int kReplyBufferSize = 195;
    // Entries a sequence may walk, on every model, whatever the array holds.
    static constexpr int kSequenceBound = 10;

    void OnActivate() override;
    void OnDeactivate() override;
    int OnStatusQueryReply(const uint8_t* bytes, int length) override;
    int OnCommandReply(const uint8_t* bytes, int length) override;
    int OnAltCommandReply(const uint8_t* bytes, int length) override;
    int OnPortStateChanged(int open) override;
    void OnLinkLost() override;
    void OnReplyError() override;

    // Toolbar handlers shared by every model.
    void OnPageText();
    void OnPageSysSet();
    void OnPageTextSet();

    // Sends the next entry of the pending sequence, or ends it.
    void AdvanceSequence();
    // Every button normal, then the button of page pressed when it is one.
    void UpdateToolbar(int page);

    StationModel Model() const { return spec_.model; }
    StationState& State() { return state_; }
    const StationState& State() const { return state_; }
    IConsoleServices& Console() const { return console_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // nullptr when index is no page.
    CStationPage* Page(int index) const;
    // The container's copy of the last reply handed to OnCommandReply.
    std::span<const uint8_t> LastReply() const;

  protected:
    CStationContainer(StationModel model, IConsoleServices& console, QWidget* parent);

    // Called once by the model's constructor with its pages in toolbar order.
    void InstallPages(const std::vector<CStationPage*>& pages);
    // The steps every toolbar button runs; button is an index in toolbar order.
    void TriggerButton(int button);
    // Toolbar index of that page; -1 when the model has none.
    int ButtonOf(StationPage page) const;
    // Whether a press refused with "cmd busy..." lets the shown page poll again.
    virtual bool RepollWhenBusy(StationPage /*pressed*/) const { return false; }

  private:
    void BuildToolbar();
    void SwitchToPage(int index);
    CPollingPage* PollingPage(int index) const;
    void StopPolling();
    void StartPolling(StationPage page);
    void StartRead(StationPage page, const ToolbarPlan& plan);
    void RunExtras(StationPage page, const ToolbarPlan& plan);
    void RedrawGrid();

    const ModelSpec& spec_;
    IConsoleServices& console_;
    StationState state_;

    QToolBar* toolbar_ = nullptr;
    std::vector<QAction*> actions_;
    QGridLayout* pageGrid_ = nullptr;
    std::vector<CStationPage*> pages_;

    std::array<uint8_t, kReplyBufferSize> reply_{};
    int replyLength_ = 0;
};
