/*
 * Checks the mapping between station models and their numbers in both directions. A table of texts
 * covers exact spellings and near misses, and a loop over the models covers the round trip through
 * the number functions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model_table.h"

namespace {

struct NumberCase {
    const char* text;
    std::optional<StationModel> model;
};

class ModelOfNumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ModelOfNumberText, TakesOnlyAModelsNumberAsWritten) {
    const NumberCase& c = GetParam();
    // The text is streamed into the failure message because the generated case names carry only an
    // index.
    EXPECT_EQ(ModelOfNumber(QString::fromLatin1(c.text)), c.model) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ModelOfNumberText,
    ::testing::Values(NumberCase{"3480", StationModel::Da3480},
                      NumberCase{"7640", StationModel::Ri7640},
                      NumberCase{"3420", StationModel::Di3420},
                      NumberCase{"3310", StationModel::Ro3310}, NumberCase{"03480", std::nullopt},
                      NumberCase{"+3480", std::nullopt}, NumberCase{" 3480", std::nullopt},
                      NumberCase{"3480 ", std::nullopt}, NumberCase{"3481", std::nullopt},
                      NumberCase{"0", std::nullopt}, NumberCase{"", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ModelNumbers, EveryModelGoesToItsNumberAndBack) {
    // Casting the index works only while the enumerators run from 0 to kStationModelCount - 1
    // without gaps.
    for (int i = 0; i < kStationModelCount; ++i) {
        const auto model = static_cast<StationModel>(i);
        // Catches a table row filed under another model, which a lookup by number alone might not
        // reveal.
        EXPECT_EQ(SpecOf(model).model, model);
        EXPECT_EQ(ModelOfNumber(NumberOfModel(model)), model);
        EXPECT_EQ(ModelOfNumber(ModelNumber(model)), model);
    }
    EXPECT_EQ(ModelOfNumber(0), std::nullopt);
    EXPECT_EQ(ModelOfNumber(-3480), std::nullopt);
}

}  // namespace
