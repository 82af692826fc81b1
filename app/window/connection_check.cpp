/*
 * Gathers the connection doctor's facts for the selected interface, judges them and shows the text
 * in a window that is built on the first click and reused after that. The button's click and the
 * report's "Refresh" both lead to ShowReport, which asks ReportText for a new report each time.
 * The interface is read through a callback at that moment, so a selection changed since the last
 * report is picked up.
 */
#include "connection_check.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection_doctor.h"
#include "doctor_system.h"

ConnectionCheckButton::ConnectionCheckButton(QHBoxLayout* row, QWidget* parent, TargetSource target,
                                             uint16_t udpPort, QStringList lockFolders)
    : QPushButton(QStringLiteral("Check connection"), parent),
      target_(std::move(target)),
      udpPort_(udpPort),
      lockFolders_(std::move(lockFolders)) {
    setObjectName(QStringLiteral("Check connection"));
    setToolTip(QStringLiteral(
        "Checks the serial ports and their lock files, the USB station, the udev rule, the UDP "
        "port and the network addresses for the interface selected, and says what to do"));
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
    row->addWidget(this);
    connect(this, &QPushButton::clicked, this, &ConnectionCheckButton::ShowReport);
}

void ConnectionCheckButton::Offer() {
    show();
}

void ConnectionCheckButton::Withdraw() {
    hide();
}

void ConnectionCheckButton::ShowReport() {
    if (reportWindow_ == nullptr) {
        auto* dialog = new QDialog(this);
        dialog->setWindowTitle(QStringLiteral("Check connection"));
        auto* text = new QPlainTextEdit(dialog);
        text->setObjectName(QStringLiteral("report"));
        text->setReadOnly(true);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* refresh = new QPushButton(QStringLiteral("Refresh"), dialog);
        refresh->setObjectName(QStringLiteral("Refresh"));
        // Push buttons in a QDialog are auto-default, so without this Enter could press "Refresh"
        // and run the checks again.
        refresh->setAutoDefault(false);
        connect(refresh, &QPushButton::clicked, this, &ConnectionCheckButton::ShowReport);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(refresh);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(text);
        layout->addLayout(buttons);
        dialog->resize(760, 420);
        reportWindow_ = dialog;
    }
    // Looked up by object name, so this string must match the one set when the window was built;
    // otherwise the lookup gives null and the next line fails.
    auto* text = reportWindow_->findChild<QPlainTextEdit*>(QStringLiteral("report"));
    text->setPlainText(ReportText());
    reportWindow_->show();
    reportWindow_->raise();
}

QString ConnectionCheckButton::ReportText() const {
    // One target serves the gathering, the judging and the heading, so a report can't mix two
    // selections. With no source set a default DoctorTarget is used, since calling an empty
    // std::function throws.
    const DoctorTarget target = target_ ? target_() : DoctorTarget{};
    DoctorPlaces places;
    places.lockFolders = lockFolders_;
    const std::vector<DoctorSection> sections =
        RunDoctor(GatherDoctorFacts(target, udpPort_, places), target);
    return QString::fromStdString(DoctorTargetText(target) + DoctorReportText(sections));
}
