/*
 * Sets up the model 3480 container: the base class gets the model first, then three pages that
 * each refer back to it.
 */
#include "da3480_dlg.h"

#include "da3480_sys_set_dlg.h"
#include "da3480_text_dlg.h"
#include "da3480_text_set_dlg.h"

CDa3480_Dlg::CDa3480_Dlg(IConsoleServices& console, QWidget* parent)
    : CStationContainer(StationModel::Da3480, console, parent) {
    setObjectName(QStringLiteral("CDa3480_Dlg"));
    InstallPages(
        {new CDa3480_TextDlg(*this), new CDa3480_SysSetDlg(*this), new CDa3480_TextSetDlg(*this)});
}
