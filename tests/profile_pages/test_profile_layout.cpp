// Both profile pages, filled from a station record in the frame the console gives the
// containers: every control shown whole, inside the page, apart from the others.
#include <QAbstractButton>

#include <ostream>
#include <utility>

#include "profile_fixture.h"

namespace {

constexpr QSize kFrame(720, 520);

struct LayoutCase {
    const char* name;
    StationPage page;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Selects by the start of the object name. findChildren also returns group boxes, unnamed captions
// and the inner widgets of lists, which may rightly overlap a control.
bool IsControl(const QWidget* w) {
    for (const char* kind : {"list_", "button_", "label_", "value_", "edit_"}) {
        if (w->objectName().startsWith(QLatin1String(kind))) {
            return true;
        }
    }
    return false;
}

class ProfileLayout : public ProfilePageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ProfileLayout, EveryControlIsWholeAndApart) {
    Show(GetParam().page);
    container_->resize(kFrame);
    // Long values are fed on purpose, such as profile 25, 900 s and 480, so the labels are
    // measured with wide text.
    Feed(ProfileReply(25, {{900, 480, 99}}));
    Feed(RunStatus(25, 480, 99, 3));
    // Lets the layout react to the new size and texts before positions are read.
    QApplication::processEvents();

    CStationPage& page = *Shown();
    std::vector<std::pair<QString, QRect>> placed;
    int controls = 0;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!IsControl(w)) {
            continue;
        }
        ++controls;
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        // A control may sit inside a group box, so its corner is translated to page coordinates
        // before comparing.
        const QRect rect(w->mapTo(&page, QPoint(0, 0)), w->size());
        EXPECT_TRUE(page.rect().contains(rect));
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        // Buttons and labels cut off text that does not fit, so they must reach their full size
        // hint; lists and edits need just their minimum.
        if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr) {
            EXPECT_GE(w->width(), w->sizeHint().width());  // the whole caption or value
        }
        // Comparing with the controls placed earlier covers each pair once.
        for (const auto& [other, otherRect] : placed) {
            EXPECT_FALSE(rect.intersects(otherRect)) << "overlaps " << other.toStdString();
        }
        placed.emplace_back(w->objectName(), rect);
    }
    // Guards against a pass with few or no controls found. The editor's nine rows of three edits
    // alone make 27.
    EXPECT_GE(controls, GetParam().page == StationPage::ProfileSet ? 41 : 11);
}

INSTANTIATE_TEST_SUITE_P(Pages, ProfileLayout,
                         ::testing::Values(LayoutCase{"Runner", StationPage::Profile},
                                           LayoutCase{"Editor", StationPage::ProfileSet}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
