#pragma once

#include <QWidget>

class BodyArea;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QSplitter;
class QVBoxLayout;

// The console's size when it opens: with a window frame, a title bar and a desktop panel it
// fits a 1366 x 768 screen, and the curve and every caption are whole.
inline constexpr int kConsoleDefaultWidth = 1350;
inline constexpr int kConsoleDefaultHeight = 700;
// What a window frame, a title bar and a desktop panel that the screen does not report take.
inline constexpr int kConsoleFrameAllowanceWidth = 16;
inline constexpr int kConsoleFrameAllowanceHeight = 64;

// The size the console opens with on a screen of `available` size: its default, made smaller
// to fit the screen (never below `minimum`, which the window keeps in any case).
QSize ConsoleOpeningSize(const QSize& available, const QSize& minimum);

// Every control of the console window, created with its caption, object name and accessible
// name, and laid out. Behaviour lives in CZR_ToolDlg.
struct ConsoleControls {
    explicit ConsoleControls(QWidget* dialog);

    QComboBox* model = nullptr;        // 1002
    QComboBox* interface = nullptr;    // 1003
    QComboBox* port = nullptr;         // 1004, editable: a typed device path is accepted
    QLineEdit* ip = nullptr;           // 1005
    QLineEdit* udpPort = nullptr;      // 1006
    QPushButton* openClose = nullptr;  // 1007
    QWidget* frame = nullptr;          // 1000: the containers' place
    QVBoxLayout* frameLayout = nullptr;
    QWidget* curveSlot = nullptr;  // 1008
    QVBoxLayout* curveLayout = nullptr;
    QCheckBox* save = nullptr;          // 1009
    QLineEdit* folder = nullptr;        // 1010
    QPushButton* path = nullptr;        // 1011
    QCheckBox* ch1 = nullptr;           // 1012
    QCheckBox* ch2 = nullptr;           // 1013
    QCheckBox* ch3 = nullptr;           // 1014
    QPlainTextEdit* message = nullptr;  // 1111
    QLabel* addrStartLabel = nullptr;   // 1120
    QLineEdit* hiddenAddr = nullptr;    // 1121
    QLabel* addrEndLabel = nullptr;     // 1281
    QComboBox* addrStart = nullptr;     // 1279
    QComboBox* addrEnd = nullptr;       // 1280
    QGroupBox* cmdFile = nullptr;       // 1284
    QPushButton* cmdOpen = nullptr;     // 1285
    QLineEdit* cmdPath = nullptr;       // 1286
    QLineEdit* repeat = nullptr;        // 1287
    QCheckBox* loop = nullptr;          // 1288
    QPushButton* send = nullptr;        // 1289
    QLineEdit* interval = nullptr;      // 1290
    QLabel* ms = nullptr;

    // The window's body, in a vertical splitter so that panels can be added below it, and the
    // connection row, which takes extra buttons at its end.
    QSplitter* splitter = nullptr;
    QWidget* body = nullptr;
    BodyArea* bodyArea = nullptr;  // holds the body in the splitter
    QHBoxLayout* connectionRow = nullptr;
    QHBoxLayout* recordingRow = nullptr;  // Save, Folder, the channel boxes
};

// Changes a button's caption and, with it, the name a screen reader says.
void SetCaption(QAbstractButton* button, const QString& caption);
