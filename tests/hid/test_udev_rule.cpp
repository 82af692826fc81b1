#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hid_backend.h"

namespace {

// The rule the messages name is in the tree and matches the ids the console looks for.
TEST(UdevRule, NamedFileGrantsTheSeatAccessToTheStation) {
    std::ifstream in(std::string(ZR_UDEV_RULES_SOURCE_DIR) + "/" + kStationUdevRule);
    ASSERT_TRUE(in) << "missing rule file " << kStationUdevRule;
    std::stringstream text;
    text << in.rdbuf();
    std::string rule;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line[0] != '#') {
            rule = line;
        }
    }
    for (const char* part : {"SUBSYSTEM==\"hidraw\"", "ATTRS{idVendor}==\"9966\"",
                             "ATTRS{idProduct}==\"aa88\"", "TAG+=\"uaccess\""}) {
        EXPECT_NE(rule.find(part), std::string::npos) << part << " in: " << rule;
    }
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04x", kStationVendorId);
    EXPECT_NE(rule.find(vendor), std::string::npos);
    // uaccess is applied by the seat rules numbered 73.
    EXPECT_LT(std::stoi(kStationUdevRule), 73);
}

}  // namespace
