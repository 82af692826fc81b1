/*
 * Creates the console's widgets, names them and lays them out in one constructor, with helpers for
 * the window's opening size and for button captions. The widgets come first, with the dialog or
 * the command-file group as parent; then rows are nested into columns and columns into the body,
 * which goes through a BodyArea into a vertical splitter. No signal is connected here: other parts
 * do that through the pointers this leaves them.
 */
#include "console_controls.h"

#include "body_area.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns the widget it was given, so that creating, naming and assigning fit in one expression.
// With no accessible name passed, as for the labels, none is set.
template <typename W>
W* Named(W* w, const QString& objectName, const QString& accessibleName = {}) {
    w->setObjectName(objectName);
    if (!accessibleName.isEmpty()) {
        w->setAccessibleName(accessibleName);
    }
    return w;
}

QComboBox* Selector(QWidget* parent, const QString& name) {
    auto* box = Named(new QComboBox(parent), name, name);
    box->setAccessibleDescription(name);
    return box;
}

}  // namespace

// Widgets made with the dialog as parent move to body once their layouts are nested into its
// layout; hiddenAddr is in no layout and stays with the dialog. Widgets, layouts and validators
// are all owned through Qt parents, so nothing here is deleted by hand.
ConsoleControls::ConsoleControls(QWidget* dialog) {
    model = Selector(dialog, QStringLiteral("Model"));
    interface = Selector(dialog, QStringLiteral("Interface"));
    port = Selector(dialog, QStringLiteral("Port"));
    port->setEditable(true);
    port->setMinimumContentsLength(26);
    // Sizes the box for the 26 characters above and not for its longest entry, so a long device
    // path can't widen the row.
    port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    ip = Named(new QLineEdit(dialog), QStringLiteral("IP"), QStringLiteral("IP"));
    // One octet, 0 to 255 without leading zeros: 249 matches 2[0-4][0-9] and 7 matches
    // [1-9]?[0-9], while 256 and 07 match nothing. arg() puts the pattern in place of all four %1
    // below.
    const QString octet = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    // The validator still lets an unfinished text such as "192.168." stand in the field, so
    // ConnectionController::OpenEthernet has to parse the address itself.
    ip->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^%1\\.%1\\.%1\\.%1$").arg(octet)), ip));
    ip->setMaximumWidth(130);
    udpPort = Named(new QLineEdit(dialog), QStringLiteral("UDP port"), QStringLiteral("UDP port"));
    udpPort->setValidator(new QIntValidator(0, 65535, udpPort));
    udpPort->setMaximumWidth(70);
    openClose = Named(new QPushButton(QStringLiteral("Open"), dialog), QStringLiteral("Open"),
                      QStringLiteral("Open"));

    addrStartLabel =
        Named(new QLabel(QStringLiteral("AddrStart:"), dialog), QStringLiteral("AddrStartLabel"));
    addrStart = Selector(dialog, QStringLiteral("AddrStart"));
    addrEndLabel =
        Named(new QLabel(QStringLiteral("AddrEnd"), dialog), QStringLiteral("AddrEndLabel"));
    addrEnd = Selector(dialog, QStringLiteral("AddrEnd"));
    hiddenAddr = Named(new QLineEdit(dialog), QStringLiteral("Addr"));
    // In no layout, so unless hidden it would be drawn over the dialog's top left corner.
    hiddenAddr->hide();

    frame = Named(new QWidget(dialog), QStringLiteral("frame"));
    frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 1, 1);

    message =
        Named(new QPlainTextEdit(dialog), QStringLiteral("Message"), QStringLiteral("Message"));
    message->setReadOnly(true);
    message->setMaximumHeight(70);

    curveSlot = Named(new QWidget(dialog), QStringLiteral("curveSlot"));
    curveLayout = new QVBoxLayout(curveSlot);
    curveLayout->setContentsMargins(0, 0, 0, 0);

    save = Named(new QCheckBox(QStringLiteral("Save"), dialog), QStringLiteral("Save"),
                 QStringLiteral("Save"));
    folder = Named(new QLineEdit(dialog), QStringLiteral("Folder"), QStringLiteral("Folder"));
    path = Named(new QPushButton(QStringLiteral("Path.."), dialog), QStringLiteral("Path.."),
                 QStringLiteral("Path.."));
    ch1 = Named(new QCheckBox(QStringLiteral("Ch1"), dialog), QStringLiteral("Ch1"),
                QStringLiteral("Ch1"));
    ch2 = Named(new QCheckBox(QStringLiteral("Ch2"), dialog), QStringLiteral("Ch2"),
                QStringLiteral("Ch2"));
    ch3 = Named(new QCheckBox(QStringLiteral("Ch3"), dialog), QStringLiteral("Ch3"),
                QStringLiteral("Ch3"));

    cmdFile = Named(new QGroupBox(QStringLiteral("cmd file"), dialog), QStringLiteral("cmd file"),
                    QStringLiteral("cmd file"));
    cmdOpen = Named(new QPushButton(QStringLiteral("Open..."), cmdFile), QStringLiteral("Open..."),
                    QStringLiteral("Open..."));
    cmdPath = Named(new QLineEdit(cmdFile), QStringLiteral("Command file"),
                    QStringLiteral("Command file"));
    repeat = Named(new QLineEdit(cmdFile), QStringLiteral("Repeat"), QStringLiteral("Repeat"));
    // Empty or up to nine digits: the largest entry, 999999999, still fits a signed 32-bit
    // integer, whose limit is 2147483647; ten digits might not. The interval field below keeps the
    // same rule. An empty field is accepted, so a reader of either must handle it.
    repeat->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9]{0,9}$")), repeat));
    repeat->setMaximumWidth(60);
    loop = Named(new QCheckBox(QStringLiteral("loop"), cmdFile), QStringLiteral("loop"),
                 QStringLiteral("loop"));
    send = Named(new QPushButton(QStringLiteral("Send"), cmdFile), QStringLiteral("Send"),
                 QStringLiteral("Send"));
    interval =
        Named(new QLineEdit(cmdFile), QStringLiteral("Interval"), QStringLiteral("Interval"));
    interval->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9]{0,9}$")), interval));
    interval->setMaximumWidth(60);
    ms = Named(new QLabel(QStringLiteral("ms"), cmdFile), QStringLiteral("ms"));

    // The connection row across the top; below it the station frame with the message line and
    // the command-file group, and beside them the curve with the recording controls. The body
    // is no taller than the curve column or the tallest station page needs, so that the whole
    // window fits a 1366 x 768 screen and a panel below it has the rest.
    auto* connection = new QHBoxLayout;
    connection->addWidget(model);
    connection->addWidget(interface);
    // The one widget in this row with a stretch factor, so spare width goes to the port, where
    // long device paths are shown.
    connection->addWidget(port, 1);
    connection->addWidget(ip);
    connection->addWidget(udpPort);
    connection->addWidget(openClose);
    connection->addSpacing(12);
    connection->addWidget(addrStartLabel);
    connection->addWidget(addrStart);
    connection->addWidget(addrEndLabel);
    connection->addWidget(addrEnd);
    connection->addStretch();

    auto* cmdGrid = new QGridLayout(cmdFile);
    cmdGrid->addWidget(cmdOpen, 0, 0);
    cmdGrid->addWidget(cmdPath, 0, 1);
    cmdGrid->addWidget(loop, 0, 2);
    cmdGrid->addWidget(repeat, 0, 3);
    cmdGrid->addWidget(interval, 0, 4);
    cmdGrid->addWidget(ms, 0, 5);
    cmdGrid->addWidget(send, 0, 6);
    // Spare width goes to the path column alone; the buttons and number fields keep their own
    // size.
    cmdGrid->setColumnStretch(1, 1);
    // Room for a file name, however narrow the window.
    cmdPath->setMinimumWidth(14 * cmdPath->fontMetrics().horizontalAdvance(QLatin1Char('0')));

    // Message line and command-file group share the width 1 to 2, so of 600 pixels they get about
    // 200 and 400, as far as their minimum widths allow.
    auto* lower = new QHBoxLayout;
    lower->addWidget(message, 1);
    lower->addWidget(cmdFile, 2);

    auto* left = new QVBoxLayout;
    left->addWidget(frame, 1);
    left->addLayout(lower);

    auto* recording = new QHBoxLayout;
    recording->addWidget(save);
    recording->addWidget(folder, 1);
    recording->addWidget(path);
    recording->addWidget(ch1);
    recording->addWidget(ch2);
    recording->addWidget(ch3);
    recordingRow = recording;

    auto* right = new QVBoxLayout;
    right->addWidget(curveSlot);
    right->addLayout(recording);
    // Takes the spare height, which keeps the recording controls directly under the curve.
    right->addStretch();

    auto* columns = new QHBoxLayout;
    // Only the left column stretches: a wider window widens the station frame, while the curve
    // column keeps its own width.
    columns->addLayout(left, 1);
    columns->addLayout(right);

    body = Named(new QWidget(dialog), QStringLiteral("body"));
    auto* top = new QVBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);
    top->addLayout(connection);
    top->addLayout(columns, 1);
    splitter = Named(new QSplitter(Qt::Vertical, dialog), QStringLiteral("splitter"));
    // Dragging the handle can shrink the body or a panel below it to its minimum, but not make it
    // vanish.
    splitter->setChildrenCollapsible(false);
    bodyArea = new BodyArea(body, splitter);
    splitter->addWidget(bodyArea);
    auto* outer = new QVBoxLayout(dialog);
    // Narrow margins: a 1280 x 720 screen has no pixel to spare.
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(splitter);
    // Kept so that a part made later can append to the row, as ConnectionCheckButton does.
    connectionRow = connection;
}

// Takes the default size, cut down to the available area less an allowance for the window frame,
// and never goes below minimum. The minimum wins even over the screen: with 900 pixels of width
// left and a minimum of 1000, the result is 1000. An invalid or empty available area gives the
// plain default, without looking at minimum.
QSize ConsoleOpeningSize(const QSize& available, const QSize& minimum) {
    if (!available.isValid() || available.isEmpty()) {
        return {kConsoleDefaultWidth, kConsoleDefaultHeight};
    }
    const int width =
        std::min(kConsoleDefaultWidth, available.width() - kConsoleFrameAllowanceWidth);
    const int height =
        std::min(kConsoleDefaultHeight, available.height() - kConsoleFrameAllowanceHeight);
    return QSize(width, height).expandedTo(minimum);
}

// Changes text and accessible name together, because the constructor set a fixed accessible name
// that would otherwise go on saying "Open" on a button that reads "Close". The object name stays,
// so lookups by it still work.
void SetCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    button->setAccessibleName(caption);
}
