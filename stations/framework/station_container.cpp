/*
 * Runs the pages of one station: the toolbar, the reads that fill a page and the replies to them.
 * A click goes to TriggerButton, which shows the page and, with the port open, submits the first
 * command of the page's plan. OnCommandReply decodes each accepted reply into state_, refreshes
 * the shown page and lets AdvanceSequence send the next entry. state_.sequenceIndex ties these
 * together: while it is not -1, a read is pending and clicks on other pages are turned away unless
 * the connection is fresh.
 */
#include "station_container.h"

#include <QAction>
#include <QGridLayout>
#include <QKeySequence>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "command_set.h"
#include "console_curve.h"
#include "console_findings.h"
#include "console_services.h"
#include "decoding.h"
#include "enter_presses_set.h"
#include "page_controls.h"
#include "station_page.h"
#include "toolbar_icons.h"

namespace {

constexpr uint8_t kAccepted = 'P';
constexpr uint8_t kRefused = 'N';
// Group, sub-code, flags and data start here; bytes 0 and 1 are address and 'P'/'N'.
constexpr int kReplyBodyOffset = 2;
constexpr int kReadTimeoutSeconds = 1;
constexpr int kOperationSpan = 100;

}  // namespace

CStationContainer::CStationContainer(StationModel model, IConsoleServices& console, QWidget* parent)
    : QWidget(parent), spec_(SpecOf(model)), console_(console) {
    state_.sequenceCapacity = spec_.sequenceCapacity;
    BuildToolbar();
}

void CStationContainer::BuildToolbar() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(kToolbarIconWidth, kToolbarIconHeight));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    column->addWidget(toolbar_);

    // The position i serves as button number, page index and caption index alike, so the pages
    // given to InstallPages must come in this same order.
    for (int i = 0; i < spec_.pageCount; ++i) {
        const StationPage page = *PageAt(spec_.model, i);
        const QString caption = QString::fromLatin1(spec_.toolbarCaptions[static_cast<size_t>(i)]);
        QAction* action = toolbar_->addAction(ToolbarIcon(page), caption);
        action->setObjectName(QStringLiteral("action_") + ToolbarNameStem(page));
        action->setCheckable(true);
        // triggered is not emitted by setChecked, so UpdateToolbar can move the mark without
        // starting another read.
        connect(action, &QAction::triggered, this, [this, i] { TriggerButton(i); });
        // Ctrl+1 ... in toolbar order; only the shown container's actions answer.
        action->setShortcut(QKeySequence(
            QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(Qt::Key_1 + i))));
        action->setToolTip(QStringLiteral("%1 (%2)").arg(
            caption, action->shortcut().toString(QKeySequence::NativeText)));
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            button->setObjectName(QStringLiteral("button_") + ToolbarNameStem(page));
            button->setAccessibleName(caption);
            // A toolbar takes no focus of its own: without this Tab passes it by.
            button->setFocusPolicy(Qt::TabFocus);
        }
        actions_.push_back(action);
    }

    // Every page sits in the same cell; only the shown one is visible.
    auto* pageArea = new QWidget(this);
    pageArea->setObjectName(QStringLiteral("pages"));
    pageGrid_ = new QGridLayout(pageArea);
    pageGrid_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageArea, 1);
}

// Call once, with the controls of each page already built: PressSetOnEnter pairs only the fields
// and buttons it finds now. The layout makes the page area the parent of the pages.
void CStationContainer::InstallPages(const std::vector<CStationPage*>& pages) {
    Q_ASSERT(static_cast<int>(pages.size()) == spec_.pageCount);
    Q_ASSERT(pages_.empty());
    pages_ = pages;
    for (CStationPage* page : pages_) {
        page->hide();
        pageGrid_->addWidget(page, 0, 0);
        PressSetOnEnter(*page);
    }
}

// Gives -1 when the model has no such page; StartPolling then finds no page and does nothing.
int CStationContainer::ButtonOf(StationPage page) const {
    for (int i = 0; i < spec_.pageCount; ++i) {
        if (PageAt(spec_.model, i) == page) {
            return i;
        }
    }
    return -1;
}

CStationPage* CStationContainer::Page(int index) const {
    if (index < 0 || index >= PageCount()) {
        return nullptr;
    }
    return pages_[static_cast<size_t>(index)];
}

// Also nullptr for a page that exists but does not poll.
CPollingPage* CStationContainer::PollingPage(int index) const {
    return qobject_cast<CPollingPage*>(Page(index));
}

// A view into the container's own buffer, which the next reply overwrites.
std::span<const uint8_t> CStationContainer::LastReply() const {
    return {reply_.data(), static_cast<size_t>(replyLength_)};
}

// An index without a page is still remembered, and then no page is visible.
void CStationContainer::SwitchToPage(int index) {
    if (index == state_.shownPage) {
        return;
    }
    if (CStationPage* shown = Page(state_.shownPage)) {
        shown->hide();
    }
    state_.shownPage = index;
    if (CStationPage* wanted = Page(index)) {
        wanted->show();
    }
}

// An index out of range, such as -1, leaves every button unchecked.
void CStationContainer::UpdateToolbar(int page) {
    for (QAction* action : actions_) {
        action->setChecked(false);
    }
    if (page >= 0 && page < static_cast<int>(actions_.size())) {
        actions_[static_cast<size_t>(page)]->setChecked(true);
    }
}

// Only clears the flags; the timer of an operation page keeps running and finds its flag at 0.
void CStationContainer::StopPolling() {
    for (int i = 0; i < PageCount(); ++i) {
        if (CPollingPage* page = PollingPage(i)) {
            page->pollingEnabled = 0;
        }
    }
}

void CStationContainer::StartPolling(StationPage page) {
    if (CPollingPage* polling = PollingPage(ButtonOf(page))) {
        polling->pollingEnabled = 1;
    }
}

void CStationContainer::RedrawGrid() {
    ConsoleCurve curve(console_);
    curve.DrawGrid();
    curve.Invalidate();
}

void CStationContainer::OnPageText() {
    TriggerButton(ButtonOf(StationPage::Text));
}

void CStationContainer::OnPageSysSet() {
    TriggerButton(ButtonOf(StationPage::SysSet));
}

void CStationContainer::OnPageTextSet() {
    TriggerButton(ButtonOf(StationPage::TextSet));
}

void CStationContainer::TriggerButton(int button) {
    const std::optional<StationPage> page = PageAt(spec_.model, button);
    const std::optional<ToolbarPlan> plan =
        page ? ToolbarPlanFor(spec_.model, *page) : std::nullopt;
    if (!plan) {
        return;
    }

    // Stopped before anything else, so that status queries do not mix with the read to come.
    // RunExtras starts polling again where the plan asks for it.
    StopPolling();

    // Every page can be looked at without a connection.
    if (state_.portOpen == 0) {
        console_.ShowMessage(QStringLiteral("communication port is close!"), 5);
        // No read is started here. When the port opens, OnPortStateChanged triggers the shown page
        // again and so reads it.
        SwitchToPage(button);
        UpdateToolbar(button);
        return;
    }

    // A read is pending, and the connection was not re-opened since it began.
    if (state_.freshConnection == 0 && state_.sequenceIndex != -1) {
        console_.ShowMessage(QStringLiteral("cmd busy..."), 3);
        // The click has already checked the new button, so the mark is put back on the page still
        // shown.
        UpdateToolbar(state_.shownPage);
        // StopPolling above has also silenced the shown page, which stays in view and may have to
        // go on polling.
        if (RepollWhenBusy(*page)) {
            if (CPollingPage* shown = PollingPage(state_.shownPage)) {
                shown->pollingEnabled = 1;
            }
        }
        return;
    }

    // From now on a pending read blocks further clicks, until the connection is opened again.
    state_.freshConnection = 0;
    SwitchToPage(button);
    UpdateToolbar(button);
    StartRead(*page, *plan);
    RunExtras(*page, *plan);
}

void CStationContainer::StartRead(StationPage page, const ToolbarPlan& plan) {
    state_.sequenceIndex = -1;
    // The runner must redraw the next profile it is told of, whatever it drew before.
    if (plan.forgetLastProfile && page == StationPage::Profile) {
        state_.lastProfile = -1;
    }
    // Loaded before the first command goes out, so that its reply finds the sequence in place.
    LoadSequence(state_, plan.sequence.followUps);
    // The sequence's entry 0 follows on the first positive reply.
    console_.SubmitCommand(plan.sequence.first, plan.sequence.firstTimeout);
}

void CStationContainer::RunExtras(StationPage page, const ToolbarPlan& plan) {
    if (plan.scaleCurveTo100) {
        ConsoleCurve curve(console_);
        // Uses the unit last decoded into the record. The grid is redrawn even when setting the
        // scale fails.
        if (curve.SetScale(state_.record.unit, kOperationSpan) != 0) {
            console_.ShowMessage(QStringLiteral("set xy error"), 5);
        }
        RedrawGrid();
    }
    if (plan.redrawGridAtEnd) {
        // Drawn now and once more when AdvanceSequence reaches the end of the sequence.
        state_.redrawGridAtEnd = 1;
        RedrawGrid();
    }
    // For the profile page itself StartRead has already done this, ahead of its first command.
    if (plan.forgetLastProfile && page != StationPage::Profile) {
        state_.lastProfile = -1;
    }
    // Polling can be enabled while the read is pending, as COperationPage::OnTimer sends nothing
    // until sequenceIndex is -1 again.
    if (plan.pollOperationPage) {
        StartPolling(StationPage::Text);
    }
    if (plan.pollRunnerPage) {
        StartPolling(StationPage::Profile);
    }
}

// Sends one entry per accepted reply. With the entries X, Y, "END" and index 0, the reply to the
// first command sends X, the reply to X sends Y, and the reply to Y meets "END" and sets the index
// to -1.
void CStationContainer::AdvanceSequence() {
    const int index = state_.sequenceIndex;
    // An idle index of -1 fails this test, so replies to status polls send nothing further.
    if (index >= 0 && index < kSequenceBound) {
        const QString& entry = state_.commandSequence[static_cast<size_t>(index)];
        if (entry != kSequenceEnd) {
            console_.SubmitCommand(entry, kReadTimeoutSeconds);
            state_.sequenceIndex = index + 1;
            return;
        }
        if (state_.redrawGridAtEnd != 0) {
            state_.redrawGridAtEnd = 0;
            RedrawGrid();
        }
    }
    state_.sequenceIndex = -1;
}

void CStationContainer::OnActivate() {
    // What the pages show was read on an earlier connection.
    SetReadoutsLive(*this, false);
    if (CStationPage* shown = Page(state_.shownPage)) {
        shown->hide();
    }
    // Set directly, since SwitchToPage would return early if page 0 were already the one recorded.
    // No command is sent from here.
    state_.shownPage = 0;
    if (CStationPage* operation = Page(0)) {
        operation->show();
    }
    UpdateToolbar(0);
}

void CStationContainer::OnDeactivate() {
    StopPolling();
}

void CStationContainer::OnLinkLost() {
    // The pending sequence stays; the console closes the connection and a re-open restarts it.
    StopPolling();
}

// Gives up the rest of the pending read, which also lets clicks and status polls through again.
void CStationContainer::OnReplyError() {
    state_.sequenceIndex = -1;
}

int CStationContainer::OnStatusQueryReply(const uint8_t* /*bytes*/, int /*length*/) {
    return 0;
}

int CStationContainer::OnAltCommandReply(const uint8_t* /*bytes*/, int /*length*/) {
    return 0;
}

int CStationContainer::OnPortStateChanged(int open) {
    state_.portOpen = open;
    if (open == 0) {
        // The last values stay readable but no longer look live.
        SetReadoutsLive(*this, false);
        return 0;
    }
    // Either of these two lets TriggerButton past its busy test, whatever the earlier connection
    // left pending.
    state_.freshConnection = 1;
    state_.sequenceIndex = -1;
    const std::optional<StationPage> shown = PageAt(spec_.model, state_.shownPage);
    if (!shown) {
        return 0;
    }
    // Done here because StartRead forgets the profile only when the plan says so.
    if (*shown == StationPage::Profile) {
        state_.lastProfile = -1;
    }
    // Reads the shown page as if its button had been clicked. portOpen must be set by now, or the
    // click would end in the closed-port branch.
    TriggerButton(state_.shownPage);
    return 0;
}

int CStationContainer::OnCommandReply(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 0) {
        return 0;
    }
    // A longer reply is cut to the buffer size. Even one too short to decode is kept for
    // LastReply.
    replyLength_ = std::min(length, kReplyBufferSize);
    std::memcpy(reply_.data(), bytes, static_cast<size_t>(replyLength_));
    if (replyLength_ < kReplyBodyOffset) {
        return 0;
    }

    const uint8_t* body = reply_.data() + kReplyBodyOffset;
    // A reply of 7 bytes leaves a body of 5: group, sub-code, both flag bytes and the tool byte,
    // without data.
    const int bodyLength = replyLength_ - kReplyBodyOffset;
    switch (reply_[1]) {
        case kAccepted: {
            ConsoleCurve curve(console_);
            const ReplyFindings found = DecodeReply(spec_.model, state_, body, bodyLength, curve);
            // Queued before AdvanceSequence below, so that this same reply can already send the
            // first of them.
            QueueFollowUps(state_, found);
            ApplyReplyFindings(console_, found);
            if (CStationPage* shown = Page(state_.shownPage)) {
                // Comes after decoding, as the page shows the record, and before AdvanceSequence,
                // as refreshing the operation status can itself queue a command, such as "C1F"
                // when a tool comes back.
                shown->UpdateFromStation();
                SetReadoutsLive(*shown, true);
            }
            AdvanceSequence();
            break;
        }
        case kRefused: {
            const ReplyMessage refusal = RefusalMessage(spec_.model, body, bodyLength);
            console_.ShowMessage(refusal.text, refusal.seconds);
            // One refusal ends the whole read: the remaining entries are not sent, and the page
            // keeps the values it shows.
            state_.sequenceIndex = -1;
            break;
        }
        default:
            break;  // neither accepted nor refused: not the station's answer
    }
    return 0;
}
