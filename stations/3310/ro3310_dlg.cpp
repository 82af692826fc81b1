/*
 * Builds the model 3310 container: the base class receives the model, then the operation, system
 * and parameter pages, in that order.
 */
#include "ro3310_dlg.h"

#include "ro3310_sys_set_dlg.h"
#include "ro3310_text_dlg.h"
#include "ro3310_text_set_dlg.h"

CRo3310_Dlg::CRo3310_Dlg(IConsoleServices& console, QWidget* parent)
    : CStationContainer(StationModel::Ro3310, console, parent) {
    setObjectName(QStringLiteral("CRo3310_Dlg"));
    InstallPages(
        {new CRo3310_TextDlg(*this), new CRo3310_SysSetDlg(*this), new CRo3310_TextSetDlg(*this)});
}
