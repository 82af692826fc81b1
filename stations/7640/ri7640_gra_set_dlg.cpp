/*
 * Lets the user read, edit, write, delete and preview one of the station's profiles in a grid of
 * nine points. Text typed into the grid stays in the widgets until Write or Preview hands it, with
 * the selected number, to the profile functions. Write and Delete ask first and then go through
 * Send, which notes the profile as pending in the shared station state. The record itself is not
 * changed here, and UpdateFromStation refills the whole grid from it.
 */
#include "ri7640_gra_set_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console_curve.h"
#include "console_services.h"
#include "enter_presses_set.h"
#include "model_table.h"
#include "page_controls.h"
#include "profile_editor.h"
#include "prompts.h"
#include "ri7640_page_keys.h"
#include "station_state.h"

namespace {

constexpr int kReplyTimeoutSeconds = 1;
constexpr int kNoticeSeconds = 2;
// Point 3 has k = 2 and so the ids 1082, 1083 and 1084. The ninth point ends at 1102, just below
// the column titles, which start at 1103.
constexpr int kFirstPointId = 1076;  // temperature, air and time of point k: 1076 + 3k ...
const QString kWarning = QStringLiteral("warning");

// Listed from 1 without gaps, because Selected derives the profile number from the position in the
// list.
QStringList ProfileNumbers() {
    QStringList items;
    for (int n = 1; n <= kProfileCount; ++n) {
        items << QString::number(n);
    }
    return items;
}

// Any answer other than Ok counts as a no.
bool Confirmed(IConsoleServices& console, const QString& question) {
    return console.Prompts().Question(question, kWarning) == IPrompts::Answer::Ok;
}

}  // namespace

CRi7640_GraSetDlg::CRi7640_GraSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRi7640_GraSetDlg"));

    numberLabel_ = MakeLabel(QStringLiteral("Profile No."), QStringLiteral("Profile No"), this);
    number_ = MakeDropDown(QStringLiteral("Profile No"), 1072, ProfileNumbers(), this);
    numberLabel_->setBuddy(number_);
    read_ = MakeButton(QStringLiteral("Read"), QStringLiteral("Read"), 1073, this);
    write_ = MakeButton(QStringLiteral("Write"), QStringLiteral("Write"), 1074, this);
    delete_ = MakeButton(QStringLiteral("Delete"), QStringLiteral("Delete"), 1075, this);
    preview_ = MakeButton(QStringLiteral("Preview"), QStringLiteral("Preview"), 1106, this);

    countLabel_ = MakeLabel(QStringLiteral("TotalPoint"), QStringLiteral("TotalPoint"), this);
    count_ = MakeEdit(QStringLiteral("TotalPoint"), 1118, this);
    countLabel_->setBuddy(count_);
    totalLabel_ = MakeLabel(QStringLiteral("TotalTime"), QStringLiteral("TotalTime"), this);
    // A value text and not an edit: the total is filled in by a refresh or by Preview, and is
    // never read back as input.
    total_ = MakeValueText(QStringLiteral("TotalTime"), 1119, this);
    tempeTitle_ = MakeLabel(QStringLiteral("Tempe"), QStringLiteral("Tempe"), this);
    tempeTitle_->setProperty("controlId", 1103);
    airTitle_ = MakeLabel(QStringLiteral("Air"), QStringLiteral("Air"), this);
    airTitle_->setProperty("controlId", 1104);
    timeTitle_ = MakeLabel(QStringLiteral("Time"), QStringLiteral("Time"), this);
    timeTitle_->setProperty("controlId", 1105);
    for (int k = 0; k < 9; ++k) {
        const QString point = QStringLiteral("Point%1 ").arg(k + 1);
        const int id = kFirstPointId + 3 * k;
        const auto at = static_cast<size_t>(k);
        rowLabels_[at] = MakeLabel(QString::number(k + 1), point + QStringLiteral("Row"), this);
        rows_[at].temperature = MakeEdit(point + QStringLiteral("Tempe"), id, this);
        rows_[at].air = MakeEdit(point + QStringLiteral("Air"), id + 1, this);
        rows_[at].time = MakeEdit(point + QStringLiteral("Time"), id + 2, this);
    }

    // A refresh that selects the station's profile must not read it again: user choices only.
    connect(number_, &QComboBox::activated, this, &CRi7640_GraSetDlg::OnRead);
    // Enter in the number is its "Read", as Enter in a value field is that field's "Set".
    PressOnEnter(*number_, *read_);
    connect(read_, &QPushButton::clicked, this, &CRi7640_GraSetDlg::OnRead);
    connect(write_, &QPushButton::clicked, this, &CRi7640_GraSetDlg::OnWrite);
    connect(delete_, &QPushButton::clicked, this, &CRi7640_GraSetDlg::OnDelete);
    connect(preview_, &QPushButton::clicked, this, &CRi7640_GraSetDlg::OnPreview);

    BuildLayout();
}

// The grid has the count in row 0, the total in row 1, the titles in row 2 and point k + 1 in row
// 3 + k, so the ninth point lies in row 11.
void CRi7640_GraSetDlg::BuildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(numberLabel_);
    top->addWidget(number_);
    top->addSpacing(8);
    for (QPushButton* button : {read_, write_, delete_, preview_}) {
        top->addWidget(button);
    }
    top->addStretch(1);

    QGroupBox* edit =
        MakeGroup(QStringLiteral("Profile Edit"), QStringLiteral("Profile Edit"), this);
    auto* grid = new QGridLayout(edit);
    grid->addWidget(countLabel_, 0, 0, 1, 2);
    grid->addWidget(count_, 0, 2);
    grid->addWidget(totalLabel_, 1, 0, 1, 2);
    grid->addWidget(total_, 1, 2, 1, 2);
    grid->addWidget(tempeTitle_, 2, 1);
    grid->addWidget(airTitle_, 2, 2);
    grid->addWidget(timeTitle_, 2, 3);
    for (int k = 0; k < 9; ++k) {
        const auto at = static_cast<size_t>(k);
        grid->addWidget(rowLabels_[at], 3 + k, 0);
        grid->addWidget(rows_[at].temperature, 3 + k, 1);
        grid->addWidget(rows_[at].air, 3 + k, 2);
        grid->addWidget(rows_[at].time, 3 + k, 3);
    }
    // Column 4 holds no widget; it takes the spare width so that the edits stay together on the
    // left.
    grid->setColumnStretch(4, 1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(edit);
    column->addStretch(1);
}

// TakeDialogKey gets each key first, and only a key it does not take goes on to the base page.
void CRi7640_GraSetDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeDialogKey(*event)) {
        CStationPage::keyPressEvent(event);
    }
}

// Index 0 is profile 1. An index of -1, no entry selected, gives an empty result that each caller
// has to handle.
std::optional<int> CRi7640_GraSetDlg::Selected() const {
    const int index = number_->currentIndex();
    if (index < 0) {
        return std::nullopt;
    }
    return index + 1;
}

// Passes the texts on exactly as typed, without checking or converting them.
std::array<ProfileRowText, 9> CRi7640_GraSetDlg::RowTexts() const {
    std::array<ProfileRowText, 9> texts;
    for (size_t k = 0; k < texts.size(); ++k) {
        texts[k] = {rows_[k].temperature->text(), rows_[k].air->text(), rows_[k].time->text()};
    }
    return texts;
}

// Maps a refused input to its edit. The index counts points from 0 and is ignored for the point
// count, which exists once; a bad index or a field this page lacks gives null.
QWidget* CRi7640_GraSetDlg::FieldOf(InputField field, int index) const {
    if (field == InputField::PointCount) {
        return count_;
    }
    if (index < 0 || index >= 9) {
        return nullptr;
    }
    const Row& row = rows_[static_cast<size_t>(index)];
    switch (field) {
        case InputField::PointTemperature:
            return row.temperature;
        case InputField::PointAir:
            return row.air;
        case InputField::PointTime:
            return row.time;
        default:
            return nullptr;
    }
}

// Hands on the result of ApplyOutcome, in which Send takes 0 to mean that the command went out.
int CRi7640_GraSetDlg::FocusRefused(const CommandOutcome& refusal) const {
    return ApplyOutcome(Console(), refusal,
                        [this](InputField field, int index) { return FieldOf(field, index); });
}

void CRi7640_GraSetDlg::Send(const ProfileWriteRequest& request) {
    // Sends, or shows the refusal and moves the focus. The record keeps the station's profile
    // until the station accepts this one.
    if (FocusRefused(request.outcome) == 0) {
        // Set only after a successful send, so a refused input leaves no write pending.
        // CRi7640_Dlg clears it when the station refuses the write or the link is lost.
        State().profileWrite = request.written;
    }
}

// Overwrites everything typed but not yet written. CRi7640_Dlg relies on this to bring back the
// station's profile after a failed exchange.
void CRi7640_GraSetDlg::UpdateFromStation() {
    const EditorGrid g = EditorGridOf(State().record);
    // A negative index leaves the user's present choice alone.
    if (g.selectIndex >= 0) {
        // A number the list does not hold leaves no entry selected: Write and Delete stop.
        number_->setCurrentIndex(g.selectIndex < number_->count() ? g.selectIndex : -1);
    }
    count_->setText(g.pointCount);
    SetValueText(*total_, g.totalTime);
    tempeTitle_->setText(g.tempeTitle);
    for (size_t k = 0; k < rows_.size(); ++k) {
        rows_[k].temperature->setText(g.rows[k].temperature);
        rows_[k].air->setText(g.rows[k].air);
        rows_[k].time->setText(g.rows[k].time);
    }
}

// Only submits the request; the grid keeps its contents until UpdateFromStation runs. With nothing
// selected it does nothing and shows no message.
void CRi7640_GraSetDlg::OnRead() {
    if (const std::optional<int> n = Selected()) {
        Console().SubmitCommand(ProfileReadCommand(*n), kReplyTimeoutSeconds);
    }
}

// True tells the caller to stop, and the user has then already been told why.
bool CRi7640_GraSetDlg::NoneSelected() {
    if (Selected()) {
        return false;
    }
    Console().ShowMessage(QStringLiteral("no profile selected"), kNoticeSeconds);
    return true;
}

void CRi7640_GraSetDlg::OnWrite() {
    // With no entry chosen (the station reported a number the list does not hold) there is no
    // profile to write to: say so before asking.
    if (NoneSelected() || !Confirmed(Console(), QStringLiteral("write profile?"))) {
        return;
    }
    // Taken after the question, not before it: should a refresh change the selection in the
    // meantime, the number used is the one now shown, and an emptied selection ends the write.
    const std::optional<int> n = Selected();
    if (!n) {
        return;
    }
    // The typed temperatures carry no unit, so the one in the station's record goes along with
    // them.
    Send(ProfileWriteFromGrid(State().record.unit, *n, count_->text(), RowTexts()));
}

void CRi7640_GraSetDlg::OnDelete() {
    if (NoneSelected() || !Confirmed(Console(), QStringLiteral("delete profile?"))) {
        return;
    }
    // Looked up again after the question, for the same reason as in OnWrite.
    const std::optional<int> n = Selected();
    if (!n) {
        return;
    }
    // Takes the same path as a write, so a delete is also pending until the station answers, and
    // the grid is not emptied here.
    Send(ProfileDeleteRequest(*n));
}

// Works from the typed texts, so a profile can be previewed before it is written. An empty
// selection is passed on as it is, without the notice that Write and Delete give.
void CRi7640_GraSetDlg::OnPreview() {
    ConsoleCurve curve(Console());
    const PreviewOutcome out = PreviewProfile(Selected(), State().record.unit, count_->text(),
                                              RowTexts(), curve, Console());
    // An empty total means there is none to show, and the one on display stays.
    if (!out.totalTime.isEmpty()) {
        SetValueText(*total_, out.totalTime);
    }
    // Puts the focus on the refused input just as Send does. The result is not needed, since a
    // preview leaves no write pending.
    FocusRefused(out.refusal);
}
