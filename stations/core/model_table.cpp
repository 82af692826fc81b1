#include "model_table.h"

namespace {

constexpr const char* kSolderingRange = "input error [150-480C]or [302-896F]";

const std::array<ModelSpec, kStationModelCount> kModels{{
    {.model = StationModel::Da3480,
     .number = 3480,
     .selectorName = "DA3480",
     .channelCount = 2,
     .firstChannel = 1,
     .celsius = {150, 480},
     .fahrenheit = {302, 896},
     .rangeMessage = kSolderingRange,
     .hasSuctionGun = false,
     .hasPen = false,
     .hasProfiles = false,
     .sequenceCapacity = 10,
     .errorSeconds = 3,
     .noticeSeconds = 3,
     .unknownError = "",
     .confirmsLimits = true,
     .pageCount = 3,
     .toolbarCaptions = {"text", "sys set", "text set", nullptr, nullptr},
     .initialShortcutCaptions = {"100 C", "200 C", "350C"}},
    {.model = StationModel::Ri7640,
     .number = 7640,
     .selectorName = "RI7640",
     .channelCount = 1,
     .firstChannel = 3,
     .celsius = {100, 480},
     .fahrenheit = {212, 896},
     .rangeMessage = "input error [100-480C]or [212-896F]",
     .hasSuctionGun = false,
     .hasPen = true,
     .hasProfiles = true,
     .sequenceCapacity = 65,
     .errorSeconds = 5,
     .noticeSeconds = 5,
     .unknownError = "error",
     .confirmsLimits = false,
     .pageCount = 5,
     .toolbarCaptions = {"text", "profile", "sys set", "text set", "profile set"},
     .initialShortcutCaptions = {"200C 80%", "300C 50%", "400C 50%"}},
    {.model = StationModel::Di3420,
     .number = 3420,
     .selectorName = "DI3420",
     .channelCount = 1,
     .firstChannel = 1,
     .celsius = {150, 480},
     .fahrenheit = {302, 896},
     .rangeMessage = kSolderingRange,
     .hasSuctionGun = false,
     .hasPen = false,
     .hasProfiles = false,
     .sequenceCapacity = 10,
     .errorSeconds = 3,
     .noticeSeconds = 3,
     .unknownError = "",
     .confirmsLimits = false,
     .pageCount = 3,
     .toolbarCaptions = {"text", "sys set", "text set", nullptr, nullptr},
     .initialShortcutCaptions = {"100 C", "200 C", "350 C"}},
    {.model = StationModel::Ro3310,
     .number = 3310,
     .selectorName = "RO3310",
     .channelCount = 1,
     .firstChannel = 1,
     .celsius = {300, 480},
     .fahrenheit = {572, 896},
     .rangeMessage = "input error [300-480C]or [572-896F]",
     .hasSuctionGun = true,
     .hasPen = false,
     .hasProfiles = false,
     .sequenceCapacity = 10,
     .errorSeconds = 3,
     .noticeSeconds = 3,
     .unknownError = "",
     .confirmsLimits = false,
     .pageCount = 3,
     .toolbarCaptions = {"text", "sys set", "text set", nullptr, nullptr},
     .initialShortcutCaptions = {"100 C", "200 C", "350 C"}},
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

std::optional<StationModel> ModelOfNumber(int number) {
    for (const ModelSpec& spec : kModels) {
        if (spec.number == number) {
            return spec.model;
        }
    }
    return std::nullopt;
}

std::optional<StationModel> ModelOfNumber(const QString& text) {
    for (const ModelSpec& spec : kModels) {
        if (text == QString::number(spec.number)) {
            return spec.model;
        }
    }
    return std::nullopt;
}

int NumberOfModel(StationModel model) {
    return SpecOf(model).number;
}

QString ModelNumber(StationModel model) {
    return QString::number(NumberOfModel(model));
}
