// Renders the operation pages as the console frame holds them, filled from a station record,
// and checks that every control is whole: inside the page, not overlapping another, its
// caption not cut. With ZR_SCREENSHOT_DIR set the pictures are saved there as PNG files.
#include <QDir>
#include <QGroupBox>
#include <QImage>

#include <ostream>

#include "page_fixture.h"

namespace {

// The frame the console gives the containers, beside its curve.
constexpr QSize kFrame(720, 520);

struct PictureCase {
    StationModel model;
    // Becomes part of the test's name, so it must be unique and may hold only letters, digits and
    // underscores.
    const char* name;
    const char* file;  // nullptr: checked, never saved
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each read-out something to show, so that the size checks work on filled labels. The
// hot-air page reads index 2 of the per-channel arrays, the soldering pages the indexes before it.
void Fill(StationModel model, StationRecord& r) {
    if (model == StationModel::Ri7640) {
        r.runState[2] = 7;
        r.channelOn[2] = 1;
        r.penOn = 1;
        r.temperature[2] = 312;
        r.airFlow = 50;
        r.hotShortcutAir = {80, 50, 50};
        r.hotShortcutTemp = {200, 300, 400};
        r.tempLower[2] = 100;
        r.tempUpper[2] = 480;
        return;
    }
    r.runState = {7, 6, 0};
    r.channelOn = {1, 1, 0};
    r.channelLocked = {0, 1, 0};
    r.toolType = {1, 3};
    r.temperature = {348, 180, 0};
    // The outer index is the channel, the inner one the shortcut button.
    r.shortcutTemp = {{{200, 300, 350}, {250, 320, 400}}};
    r.tempLower = {150, 150, 0};
    r.tempUpper = {480, 480, 0};
    r.suctionGunOn = 1;
}

QString CaptionOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        return b->text();
    }
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        return l->text();
    }
    return {};
}

// Group boxes are left out, since a box would count as overlapping the controls laid out inside
// it.
bool IsControl(const QWidget* w) {
    static const char* const kinds[] = {"check_", "button_", "label_", "value_", "edit_"};
    for (const char* kind : kinds) {
        if (w->objectName().startsWith(QLatin1String(kind))) {
            return true;
        }
    }
    return false;
}

class Pictures : public OperationPageTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(Pictures, FilledPageFitsTheConsoleFrame) {
    const PictureCase& c = GetParam();
    Open(c.model);
    container->resize(kFrame);
    Fill(c.model, Record());
    // The texts must be in place before anything is measured, because size hints grow with them;
    // the event round that follows lets pending layout requests take effect.
    Page().UpdateFromStation();
    QApplication::processEvents();

    const QImage picture = container->grab().toImage();
    // A layout whose minimum exceeds the frame would keep the container larger than asked and fail
    // here. The image size counts device pixels, so the comparison presumes a scale factor of 1.
    ASSERT_EQ(picture.size(), kFrame);
    const QString dir = qEnvironmentVariable("ZR_SCREENSHOT_DIR");
    if (!dir.isEmpty() && c.file != nullptr) {
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(picture.save(dir + u'/' + QString::fromLatin1(c.file)));
    }

    std::vector<std::pair<QString, QRect>> placed;
    for (QWidget* w : Page().findChildren<QWidget*>()) {
        if (!IsControl(w)) {
            continue;
        }
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        // A widget's own position is relative to its parent, so it is mapped to the page before
        // controls from different boxes are compared.
        const QRect rect(w->mapTo(&Page(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(Page().rect().contains(rect));
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr) {
            // The whole caption or value is shown.
            EXPECT_GE(w->width(), w->sizeHint().width());
            // Read-outs are exempt here because the loop at the end checks that they are not
            // empty.
            if (!w->objectName().startsWith(QLatin1String("value_"))) {
                EXPECT_FALSE(CaptionOf(w).isEmpty());
            }
        }
        for (const auto& [other, otherRect] : placed) {
            // Controls may touch: one at x = 0 with width 10 ends at pixel 9 and does not
            // intersect its neighbour at x = 10.
            EXPECT_FALSE(rect.intersects(otherRect)) << "overlaps " << other.toStdString();
        }
        // Added only after its own check, so a control is never compared with itself and each pair
        // is tested once.
        placed.emplace_back(w->objectName(), rect);
    }
    // Every read-out holds the record's value.
    for (QLabel* value : Page().findChildren<QLabel*>()) {
        if (value->objectName().startsWith(QLatin1String("value_"))) {
            EXPECT_FALSE(value->text().isEmpty()) << value->objectName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Pictures,
                         ::testing::Values(PictureCase{StationModel::Da3480, "3480", "op_3480.png"},
                                           PictureCase{StationModel::Ri7640, "7640", "op_7640.png"},
                                           PictureCase{StationModel::Ro3310, "3310", nullptr},
                                           PictureCase{StationModel::Di3420, "3420", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
