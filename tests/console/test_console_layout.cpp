// The console on a laptop screen of 1366 x 768 (the offscreen platform given that screen): it
// opens inside the screen, no caption is cut and the curve is whole and in view, for every model
// and page, with and without the traffic panel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

#include "body_area.h"
#include "console_rig.h"
#include "station_container.h"
#include "temperature_curve.h"
#include "traffic_panel.h"

namespace {

using namespace std::chrono_literals;

// A laptop's 1366 x 768, or the 1280 x 720 of a small screen (the program built twice).
#ifndef ZR_SCREEN_WIDTH
#define ZR_SCREEN_WIDTH 1366
#define ZR_SCREEN_HEIGHT 768
#endif
constexpr QSize kScreen(ZR_SCREEN_WIDTH, ZR_SCREEN_HEIGHT);
// A title bar and a desktop panel take about this much of the screen's height.
constexpr int kTitleAndPanel = 60;

// Measures the widest line, since the lines of a caption stand below each other. The "&" that
// marks a shortcut key takes no room on screen and is removed first.
int TextWidth(const QFontMetrics& metrics, QString text) {
    text.remove(QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The width a control needs beside its caption's text: the check mark, the radio circle, the
// icon.
int ExtraWidth(const QAbstractButton* button) {
    const QStyle* style = button->style();
    if (qobject_cast<const QCheckBox*>(button) != nullptr) {
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    }
    if (qobject_cast<const QRadioButton*>(button) != nullptr) {
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    }
    // A tool button's icon adds width only when it stands beside the text; above the text, or
    // without text, it does not. On other buttons an icon is always counted.
    const auto* tool = qobject_cast<const QToolButton*>(button);
    if (!button->icon().isNull() &&
        (tool == nullptr || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)) {
        return button->iconSize().width();
    }
    return 0;
}

// Every shown control whose caption does not fit it, or that lies partly outside the window.
QStringList CutCaptions(QWidget* window) {
    QStringList cut;
    // `room` is the width the caption may use and `extra` what an indicator or icon takes from it.
    // One control can be reported twice, for a cut caption and for being out of view.
    auto check = [&](QWidget* w, const QString& caption, int room, int extra) {
        // A widget on a hidden page is itself not visible, so only the page now shown is judged.
        if (!w->isVisible() || caption.isEmpty()) {
            return;
        }
        const int needed = TextWidth(w->fontMetrics(), caption) + extra;
        if (room < needed) {
            cut << QStringLiteral("\"%1\" %2 px wide, its caption needs %3")
                       .arg(caption)
                       .arg(room)
                       .arg(needed);
        }
        // Takes the visible part away from the whole rectangle; a single pixel left over means
        // that a parent's edge or something else hides part of the control.
        if (!(QRegion(w->rect()) - w->visibleRegion()).isEmpty()) {
            cut << QStringLiteral("\"%1\" is partly out of view").arg(caption);
        }
    };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        check(b, b->text(), b->width(), ExtraWidth(b));
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Wrapped text and markup are left out, because the width of the raw string says nothing
        // about the room they need.
        if (!l->wordWrap() && !Qt::mightBeRichText(l->text())) {
            // An indent below zero means Qt picks it, and counts as 0 here. An indent of 4 in a
            // contents width of 100 leaves 92.
            check(l, l->text(), l->contentsRect().width() - 2 * std::max(l->indent(), 0), 0);
        }
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        check(g, g->title(), g->width(), 0);
    }
    return cut;
}

// Why the curve is not whole and in view, or empty: it must have its full size, lie inside the
// window, and the window's picture must hold the curve's own picture where the curve sits.
QString CurveTrouble(CZR_ToolDlg& console) {
    CTemperatureCurve* curve = console.curve();
    const QSize full(CTemperatureCurve::kWidth, CTemperatureCurve::kHeight);
    if (curve->size() != full) {
        return QStringLiteral("the curve is %1 x %2").arg(curve->width()).arg(curve->height());
    }
    const QRect inWindow(curve->mapTo(&console, QPoint(0, 0)), curve->size());
    // Must come before the pictures are compared: a copy that reaches outside the window's picture
    // is padded and would be reported as a covered curve.
    if (!console.rect().contains(inWindow)) {
        return QStringLiteral("the curve reaches out of the window");
    }
    // Both pictures get the same format without alpha, so that only colours can make them differ.
    const QImage window = console.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = curve->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Widget coordinates serve as picture coordinates here. That holds because main sets a device
    // pixel ratio of 1; at 2 the picture would have twice as many pixels each way.
    if (window.copy(inWindow) != own) {
        return QStringLiteral("the curve is covered");
    }
    return {};
}

// Each model's toolbar buttons, in order.
QList<QToolButton*> Toolbar(CStationContainer* container) {
    QList<QToolButton*> buttons;
    // The search takes in all tool buttons at any depth; the name prefix picks out those that
    // switch pages.
    for (QToolButton* b : container->findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("button_"))) {
            buttons << b;
        }
    }
    return buttons;
}

// Shows the console without opening a connection, and offers the walk through models and pages
// that most of the layout tests share.
class SmallScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the configured screen the measurements below would mean nothing, so the test
        // stops here.
        ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), kScreen);
        console_.show();
        ASSERT_TRUE(ConsoleRig::WaitFor([&] { return console_.isVisible(); }));
        ConsoleRig::Pump(100ms);
    }

    // Every model and page in turn; `look` checks the window at each.
    void ForEveryPage(const std::function<void(const QString&)>& look) {
        ConsoleControls& c = console_.controls();
        for (int model = 0; model < 4; ++model) {
            c.model->setCurrentIndex(model);
            console_.OnModelChange();
            const QList<QToolButton*> toolbar = Toolbar(console_.container(model));
            // An empty toolbar would let the loop below pass without checking a page.
            ASSERT_FALSE(toolbar.isEmpty()) << model;
            for (QToolButton* page : toolbar) {
                page->click();
                // Layout and painting need the event loop to run before the window can be
                // measured.
                ConsoleRig::Pump(30ms);
                look(c.model->currentText() + QStringLiteral(" ") + page->text());
            }
        }
    }

    ConsoleRig rig_{3480};
    // Must stay below `rig_`: members are initialized in the order they are declared, and this
    // reference comes from the rig.
    CZR_ToolDlg& console_ = rig_.console();
};

// Of the 768 pixels of height, 60 are set aside, so the frame may be at most 708 high.
TEST_F(SmallScreen, TheConsoleOpensInsideTheScreen) {
    const QRect frame = console_.frameGeometry();
    EXPECT_LE(frame.width(), kScreen.width());
    EXPECT_LE(frame.height() + kTitleAndPanel, kScreen.height());
}

TEST_F(SmallScreen, NoCaptionIsCutAndTheCurveIsWholeOnEveryPage) {
    ForEveryPage([&](const QString& where) {
        EXPECT_EQ(CutCaptions(&console_), QStringList()) << where.toStdString();
        EXPECT_EQ(CurveTrouble(console_), QString()) << where.toStdString();
        // Checked again on each page, because a page that needs more room can make the window
        // grow.
        EXPECT_LE(console_.width(), kScreen.width()) << where.toStdString();
        EXPECT_LE(console_.height() + kTitleAndPanel, kScreen.height()) << where.toStdString();
    });
}

TEST_F(SmallScreen, TheWidestConnectionRowFitsToo) {
    // "ethernet" shows the address and port fields; a failed open offers "Check connection".
    ConsoleControls& c = console_.controls();
    c.interface->setCurrentIndex(2);
    console_.OnInterfaceChange();
    auto* check = console_.findChild<QPushButton*>(QStringLiteral("Check connection"));
    ASSERT_NE(check, nullptr);
    check->show();
    for (QSize size : {ConsoleOpeningSize(kScreen, {}), QSize(1, 1)}) {
        console_.resize(size);
        ConsoleRig::Pump(30ms);
        EXPECT_EQ(CutCaptions(&console_), QStringList()) << size.width();
        EXPECT_LE(console_.width(), kScreen.width());
        EXPECT_EQ(CurveTrouble(console_), QString());
    }
}

TEST_F(SmallScreen, ShrunkAsFarAsItGoesNoCaptionIsCutEither) {
    // Shrunk once, before the walk, so each page has to find its room from the smallest window.
    console_.resize(1, 1);
    ForEveryPage([&](const QString& where) {
        EXPECT_EQ(CutCaptions(&console_), QStringList()) << where.toStdString();
        EXPECT_LE(console_.width(), kScreen.width()) << where.toStdString();
        EXPECT_LE(console_.height() + kTitleAndPanel, kScreen.height()) << where.toStdString();
        EXPECT_EQ(CurveTrouble(console_), QString()) << where.toStdString();
    });
}

// Tests the checks themselves with faults made on purpose, so that an empty result in the other
// tests means something.
TEST_F(SmallScreen, TheChecksSeeACutCaptionAndACoveredCurve) {
    auto* narrow = new QPushButton(QStringLiteral("SetTempe"), &console_);
    // Far too narrow for its caption. A push button without an icon has no extra width, so the
    // expected number is the text's width alone.
    narrow->setGeometry(0, 0, 20, 20);
    narrow->show();
    auto* outside = new QLabel(QStringLiteral("AddrStart:"), &console_);
    // Starts 10 pixels before the right edge, which leaves 190 of its 200 pixels outside the
    // window.
    outside->setGeometry(console_.width() - 10, 0, 200, 20);
    outside->show();
    const QStringList cut = CutCaptions(&console_);
    EXPECT_TRUE(cut.contains(QStringLiteral("\"SetTempe\" 20 px wide, its caption needs %1")
                                 .arg(narrow->fontMetrics().horizontalAdvance("SetTempe"))))
        << cut.join('\n').toStdString();
    EXPECT_TRUE(cut.contains(QStringLiteral("\"AddrStart:\" is partly out of view")))
        << cut.join('\n').toStdString();

    auto* cover = new QLabel(&console_);
    // An empty label paints nothing by itself; without a filled background the curve would show
    // through and both pictures would match.
    cover->setAutoFillBackground(true);
    // The point is given in the curve's coordinates and mapped to the window's, because the cover
    // is a child of the window.
    cover->setGeometry(QRect(console_.curve()->mapTo(&console_, QPoint(100, 100)), QSize(40, 40)));
    cover->show();
    cover->raise();
    EXPECT_EQ(CurveTrouble(console_), QStringLiteral("the curve is covered"));
}

// With the panel shown the window stays on the screen and the panel keeps its rows; where the
// screen is too short for the whole body as well, the body scrolls: nothing in it is narrowed,
// and the curve scrolled into view is whole.
TEST_F(SmallScreen, TheTrafficPanelTakesTheSpaceBelow) {
    console_.findChild<QToolButton*>(QStringLiteral("TrafficToggle"))->click();
    ConsoleRig::Pump(50ms);
    TrafficPanel* panel = console_.traffic();
    ASSERT_TRUE(panel->isVisible());
    BodyArea* body = console_.controls().bodyArea;
    ForEveryPage([&](const QString& where) {
        EXPECT_LE(console_.height() + kTitleAndPanel, kScreen.height()) << where.toStdString();
        EXPECT_GE(
            panel->rowsView()->viewport()->height(),
            TrafficPanel::kMinimumRows * panel->rowsView()->verticalHeader()->defaultSectionSize())
            << where.toStdString();
        EXPECT_EQ(CutCaptions(panel), QStringList()) << where.toStdString();
        QStringList narrowed = CutCaptions(console_.controls().body);
        narrowed.removeIf([](const QString& cut) { return cut.endsWith("out of view"); });
        EXPECT_EQ(narrowed, QStringList()) << where.toStdString();
        // Never squeezed; whole once scrolled to, where the body's share is tall enough.
        EXPECT_EQ(console_.curve()->size(),
                  QSize(CTemperatureCurve::kWidth, CTemperatureCurve::kHeight));
        if (body->viewport()->height() >= CTemperatureCurve::kHeight) {
            body->ensureWidgetVisible(console_.curve(), 0, 0);
            ConsoleRig::Pump(10ms);
            EXPECT_EQ(CurveTrouble(console_), QString()) << where.toStdString();
        }
        body->verticalScrollBar()->setValue(0);
    });
    // Hidden again, the body is whole.
    console_.findChild<QToolButton*>(QStringLiteral("TrafficToggle"))->click();
    ConsoleRig::Pump(50ms);
    EXPECT_EQ(CutCaptions(&console_), QStringList());
    EXPECT_EQ(CurveTrouble(console_), QString());
}

}  // namespace

int main(int argc, char** argv) {
    // One screen of kScreen pixels at 96 dpi.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    const QByteArray screen =
        QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,
                      "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(kScreen.width())
            .arg(kScreen.height())
            .toLatin1();
    if (!file.open(QIODevice::WriteOnly) || file.write(screen) < 0) {
        return 1;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
