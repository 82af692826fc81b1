/*
 * Sets up the model 3420 container by naming the model to the base class and installing three
 * pages built on this container.
 */
#include "di3420_dlg.h"

#include "di3420_sys_set_dlg.h"
#include "di3420_text_dlg.h"
#include "di3420_text_set_dlg.h"

CDi3420_Dlg::CDi3420_Dlg(IConsoleServices& console, QWidget* parent)
    : CStationContainer(StationModel::Di3420, console, parent) {
    setObjectName(QStringLiteral("CDi3420_Dlg"));
    InstallPages(
        {new CDi3420_TextDlg(*this), new CDi3420_SysSetDlg(*this), new CDi3420_TextSetDlg(*this)});
}
