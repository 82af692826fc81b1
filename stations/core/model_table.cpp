/*
 * Holds the per-model limits, texts and page data in one constant table and looks them up by
 * model.
 */
#include "model_table.h"

namespace {

constexpr const char* kSolderingRange = "input error [150-480C]or [302-896F]";

// The entries are filled by position, so their order must follow the fields of ModelSpec;
// neighbouring flags or numbers that trade places still compile. SpecOf searches by the model
// field, so the order of the entries matters only for the first one.
const std::array<ModelSpec, kStationModelCount> kModels{{
    {StationModel::Da3480,
     "DA3480",
     2,
     1,
     {150, 480},
     {302, 896},
     kSolderingRange,
     false,
     false,
     false,
     10,
     3,
     3,
     "",
     true,
     3,
     {"text", "sys set", "text set", nullptr, nullptr},
     {"100 C", "200 C", "350C"}},
    {StationModel::Ri7640,
     "RI7640",
     1,
     3,
     {100, 480},
     {212, 896},
     "input error [100-480C]or [212-896F]",
     false,
     true,
     true,
     65,
     5,
     5,
     "error",
     false,
     5,
     {"text", "profile", "sys set", "text set", "profile set"},
     {"200C 80%", "300C 50%", "400C 50%"}},
    {StationModel::Di3420,
     "DI3420",
     1,
     1,
     {150, 480},
     {302, 896},
     kSolderingRange,
     false,
     false,
     false,
     10,
     3,
     3,
     "",
     false,
     3,
     {"text", "sys set", "text set", nullptr, nullptr},
     {"100 C", "200 C", "350 C"}},
    {StationModel::Ro3310,
     "RO3310",
     1,
     1,
     {300, 480},
     {572, 896},
     "input error [300-480C]or [572-896F]",
     true,
     false,
     false,
     10,
     3,
     3,
     "",
     false,
     3,
     {"text", "sys set", "text set", nullptr, nullptr},
     {"100 C", "200 C", "350 C"}},
}};

}  // namespace

const ModelSpec& SpecOf(StationModel model) {
    for (const ModelSpec& spec : kModels) {
        if (spec.model == model) {
            return spec;
        }
    }
    // A model without an entry gets the first one, DA3480, so the returned reference is valid for
    // any value passed in.
    return kModels[0];
}

ValueRange TemperatureRange(StationModel model, int unit) {
    const ModelSpec& spec = SpecOf(model);
    // The Fahrenheit limits are the converted Celsius ones: 300 C for RO3310 is 300 * 9 / 5 + 32 =
    // 572 F.
    return unit == 1 ? spec.fahrenheit : spec.celsius;
}
