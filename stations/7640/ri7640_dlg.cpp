#include "ri7640_dlg.h"

#include "profile_editor.h"
#include "ri7640_gra_set_dlg.h"
#include "ri7640_graphic_dlg.h"
#include "ri7640_sys_set_dlg.h"
#include "ri7640_text_dlg.h"
#include "ri7640_text_sed_dlg.h"
#include "station_observer.h"
#include "station_page.h"

CRi7640_Dlg::CRi7640_Dlg(IConsoleServices& console, QWidget* parent)
    : CStationContainer(StationModel::Ri7640, console, parent) {
    setObjectName(QStringLiteral("CRi7640_Dlg"));
    InstallPages({new CRi7640_TextDlg(*this), new CRi7640_GraphicDlg(*this),
                  new CRi7640_SysSetDlg(*this), new CRi7640_TextSedDlg(*this),
                  new CRi7640_GraSetDlg(*this)});
}

void CRi7640_Dlg::OnPageProfile() {
    TriggerButton(ButtonOf(StationPage::Profile));
}

void CRi7640_Dlg::OnPageProfileSet() {
    TriggerButton(ButtonOf(StationPage::ProfileSet));
}

bool CRi7640_Dlg::RepollWhenBusy(StationPage pressed) const {
    // The hot-air and profile pages keep their status polling through a refused press.
    return pressed == StationPage::Text || pressed == StationPage::Profile;
}

int CRi7640_Dlg::OnCommandReply(const uint8_t* bytes, int length) {
    const int result = CStationContainer::OnCommandReply(bytes, length);
    // A refused write leaves the grid as the user typed it, to be corrected and sent again.
    if (RefusesProfileWrite(LastReply())) {
        State().profileWrite.reset();
    }
    if (observer_ != nullptr) {
        observer_->AfterReply();
    }
    return result;
}

int CRi7640_Dlg::OnPortStateChanged(int open) {
    const int result = CStationContainer::OnPortStateChanged(open);
    // Only a close, with open at 0, is passed on; the observer hears nothing from here when the
    // port opens.
    if (open == 0 && observer_ != nullptr) {
        observer_->AfterConnectionLost();
    }
    return result;
}

void CRi7640_Dlg::OnLinkLost() {
    CStationContainer::OnLinkLost();
    // The connection closes: no answer comes for a write under way.
    if (State().profileWrite) {
        State().profileWrite.reset();
        ShowStationsProfile();
    }
    if (observer_ != nullptr) {
        observer_->AfterConnectionLost();
    }
}

void CRi7640_Dlg::OnReplyError() {
    CStationContainer::OnReplyError();
    // The failed reply may be an earlier request's: the write's own answer may still come.
    if (State().profileWrite) {
        // Unlike in OnLinkLost, the pending write stays set; only the editor's fields are filled
        // again.
        ShowStationsProfile();
    }
    if (observer_ != nullptr) {
        observer_->AfterReplyError();
    }
}

// Does nothing while another page is shown, or when no page object exists for the button.
void CRi7640_Dlg::ShowStationsProfile() {
    if (State().shownPage == ButtonOf(StationPage::ProfileSet)) {
        if (CStationPage* editor = Page(State().shownPage)) {
            editor->UpdateFromStation();
        }
    }
}
