/*
 * Maps a station model to its dialog class and returns a new instance, passing the console and the
 * parent on unchanged.
 */
#include "container_factory.h"

#include "3310/ro3310_dlg.h"
#include "3420/di3420_dlg.h"
#include "3480/da3480_dlg.h"
#include "7640/ri7640_dlg.h"

std::unique_ptr<CStationContainer> MakeStationContainer(StationModel model,
                                                        IConsoleServices& console,
                                                        QWidget* parent) {
    switch (model) {
        case StationModel::Da3480:
            return std::make_unique<CDa3480_Dlg>(console, parent);
        case StationModel::Ri7640:
            return std::make_unique<CRi7640_Dlg>(console, parent);
        case StationModel::Di3420:
            return std::make_unique<CDi3420_Dlg>(console, parent);
        case StationModel::Ro3310:
            return std::make_unique<CRo3310_Dlg>(console, parent);
    }
    // Reached only if the model holds a value outside the cases above; the caller then gets an
    // empty pointer.
    return nullptr;
}
