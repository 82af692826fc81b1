/*
 * Builds the container of each station model through MakeContainer and checks its toolbar and
 * pages against one table. Each parameterised test runs once per row of LayoutCases, with a fresh
 * FakeConsole that records what the container sends or shows. The states covered are a new
 * container with no page shown, OnActivate showing page 0, a click switching pages, and a second
 * OnActivate returning to page 0. Button, action and page share one index throughout.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <ostream>

#include "containers.h"

namespace {

// buttonNames, captions and pages run in parallel: entry i of each describes toolbar position i.
struct LayoutCase {
    StationModel model;
    QString container;
    QStringList buttonNames;
    QStringList captions;
    QStringList pages;
    int sequenceCapacity;
};

// The names are compared with Qt object names, so they must match letter for letter,
// CRi7640_TextSedDlg included.
std::vector<LayoutCase> LayoutCases() {
    const QStringList soldering{"button_text", "button_sys_set", "button_text_set"};
    const QStringList solderingCaptions{"text", "sys set", "text set"};
    return {
        {StationModel::Ro3310,
         "CRo3310_Dlg",
         soldering,
         solderingCaptions,
         {"CRo3310_TextDlg", "CRo3310_SysSetDlg", "CRo3310_TextSetDlg"},
         10},
        {StationModel::Di3420,
         "CDi3420_Dlg",
         soldering,
         solderingCaptions,
         {"CDi3420_TextDlg", "CDi3420_SysSetDlg", "CDi3420_TextSetDlg"},
         10},
        {StationModel::Da3480,
         "CDa3480_Dlg",
         soldering,
         solderingCaptions,
         {"CDa3480_TextDlg", "CDa3480_SysSetDlg", "CDa3480_TextSetDlg"},
         10},
        {StationModel::Ri7640,
         "CRi7640_Dlg",
         {"button_text", "button_profile", "button_sys_set", "button_text_set",
          "button_profile_set"},
         {"text", "profile", "sys set", "text set", "profile set"},
         {"CRi7640_TextDlg", "CRi7640_GraphicDlg", "CRi7640_SysSetDlg", "CRi7640_TextSedDlg",
          "CRi7640_GraSetDlg"},
         65},
    };
}

// googletest finds this by argument type, so it has to stay in the namespace of LayoutCase.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.container.toStdString();
}

class ContainerLayout : public ::testing::TestWithParam<LayoutCase> {
  protected:
    // As a fixture member it outlives the container, which is a local of the test body.
    FakeConsole console;
};

// Searches all descendants by object name; null if there is no match.
QToolButton* ButtonAt(const CStationContainer& container, const QString& name) {
    return container.findChild<QToolButton*>(name);
}

TEST_P(ContainerLayout, ToolbarAndPagesCarryTheirNamesInToolbarOrder) {
    const LayoutCase& c = GetParam();
    auto container = MakeContainer(c.model, console);
    EXPECT_EQ(container->objectName(), c.container);
    EXPECT_EQ(container->State().sequenceCapacity, c.sequenceCapacity);

    auto* toolbar = container->findChild<QToolBar*>("toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 20));

    const QList<QAction*> actions = toolbar->actions();
    ASSERT_EQ(actions.size(), c.captions.size());
    for (int i = 0; i < c.captions.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), c.captions[i]);
        EXPECT_FALSE(actions[i]->icon().isNull()) << c.captions[i].toStdString();
        QToolButton* button = ButtonAt(*container, c.buttonNames[i]);
        ASSERT_NE(button, nullptr) << c.buttonNames[i].toStdString();
        // The button has to drive the toolbar's own action, so that a click and the checked state
        // belong to the same object.
        EXPECT_EQ(button->defaultAction(), actions[i]);
        EXPECT_EQ(button->accessibleName(), c.captions[i]);
    }

    ASSERT_EQ(container->PageCount(), c.pages.size());
    for (int i = 0; i < c.pages.size(); ++i) {
        CStationPage* page = container->Page(i);
        EXPECT_EQ(page->objectName(), c.pages[i]);
        EXPECT_EQ(container->findChild<CStationPage*>(c.pages[i]), page);
    }
    // The indexes just outside either end of the range give null.
    EXPECT_EQ(container->Page(-1), nullptr);
    EXPECT_EQ(container->Page(c.pages.size()), nullptr);
}

TEST_P(ContainerLayout, ActivationShowsTheOperationPageAndSendsNothing) {
    const LayoutCase& c = GetParam();
    auto container = MakeContainer(c.model, console);
    for (int i = 0; i < container->PageCount(); ++i) {
        // isVisibleTo asks whether a page would show if the container did. The container itself is
        // not shown here, so isVisible would be false for each page.
        EXPECT_FALSE(container->Page(i)->isVisibleTo(container.get())) << i;
    }
    EXPECT_EQ(container->State().shownPage, -1);

    container->OnActivate();

    EXPECT_EQ(container->State().shownPage, 0);
    const QList<QAction*> actions = container->findChild<QToolBar*>("toolbar")->actions();
    for (int i = 0; i < container->PageCount(); ++i) {
        EXPECT_EQ(container->Page(i)->isVisibleTo(container.get()), i == 0) << i;
        EXPECT_EQ(actions[i]->isChecked(), i == 0) << i;
    }
    EXPECT_TRUE(console.sent.isEmpty());
    EXPECT_TRUE(console.messages.empty());
    EXPECT_EQ(container->State().sequenceIndex, -1);
}

TEST_P(ContainerLayout, ClickedButtonWithPortClosedStillSwitchesThePage) {
    const LayoutCase& c = GetParam();
    auto container = MakeContainer(c.model, console);
    container->OnActivate();
    // The last page lies furthest from page 0: index 2 for the soldering models, 4 for the Ri7640.
    const int last = static_cast<int>(c.buttonNames.size()) - 1;

    // click() takes the path of a user's press, through the button's default action.
    ButtonAt(*container, c.buttonNames[last])->click();

    ASSERT_EQ(console.messages.size(), 1u);
    EXPECT_EQ(console.messages[0], (FakeConsole::Message{"communication port is close!", 5}));
    EXPECT_TRUE(console.sent.isEmpty());
    EXPECT_EQ(container->State().shownPage, last);
    EXPECT_TRUE(container->Page(last)->isVisibleTo(container.get()));
    EXPECT_FALSE(container->Page(0)->isVisibleTo(container.get()));
    const QList<QAction*> actions = container->findChild<QToolBar*>("toolbar")->actions();
    for (int i = 0; i <= last; ++i) {
        EXPECT_EQ(actions[i]->isChecked(), i == last) << i;
    }

    // Re-activation (a model change) brings the operation page back.
    container->OnActivate();
    // Both pages are checked: showing page 0 without hiding the last one would leave two visible.
    EXPECT_TRUE(container->Page(0)->isVisibleTo(container.get()));
    EXPECT_FALSE(container->Page(last)->isVisibleTo(container.get()));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[last]->isChecked());
}

TEST_P(ContainerLayout, UpdateToolbarPressesOnlyAValidButton) {
    auto container = MakeContainer(GetParam().model, console);
    const QList<QAction*> actions = container->findChild<QToolBar*>("toolbar")->actions();
    // Checks a button first so that the invalid -1 has something to clear. By the second value,
    // the action count, the bar is already clear, and the loop shows that nothing gets checked.
    container->UpdateToolbar(1);
    EXPECT_TRUE(actions[1]->isChecked());
    for (int invalid : {-1, static_cast<int>(actions.size())}) {
        container->UpdateToolbar(invalid);
        for (QAction* action : actions) {
            EXPECT_FALSE(action->isChecked());
        }
    }
}

// googletest accepts only letters, digits and underscores in this name and needs it to differ for
// each row.
INSTANTIATE_TEST_SUITE_P(Models, ContainerLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(ModelName(info.param.model)); });

}  // namespace
