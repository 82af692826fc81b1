/*
 * Checks that saving settings either replaces the file completely or leaves the old one byte for
 * byte, with no other file left behind. The fixture first saves a good file and keeps its bytes;
 * each of its tests then saves again, with success or with a fault in the way, and compares the
 * folder with what was there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "file_size_limit.h"
#include "read_only_folder.h"
#include "settings_file.h"
#include "settings_save.h"

namespace {

// The fixed time and the zeros make two results differ in the offset alone.
StationSettings Settings3310(int offset) {
    StationSettings s;
    s.model = StationModel::Ro3310;
    s.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    for (const QString& name : SettingNames(StationModel::Ro3310)) {
        s.values.push_back({name, name == "TempeOffset" ? offset : 0});
    }
    return s;
}

// The marker text keeps a missing file from looking like an empty one.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The old file and nothing else is in the folder.
void ExpectOnlyTheOldFile(const QTemporaryDir& dir, const QString& path, const QByteArray& old) {
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});
}

class SettingsSave : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(SaveSettingsFile(path, Settings3310(-7)), std::nullopt);
        old = Contents(path);
    }
    // Must stay above path, whose initializer uses it; members are initialized in the order they
    // are declared.
    QTemporaryDir dir;
    QString path = dir.filePath("line.json");
    QByteArray old;
};

TEST_F(SettingsSave, ReplacesTheFileWithTheNewSettings) {
    EXPECT_TRUE(old.contains("\"value\": -7"));
    ASSERT_EQ(SaveSettingsFile(path, Settings3310(12)), std::nullopt);
    QString error;
    const auto back = SettingsFromJson(Contents(path), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->ValueOf("TempeOffset"), 12);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"line.json"});
}

TEST_F(SettingsSave, AWriteThatFailsHalfWayLeavesTheOldFile) {
    // The settings take more than 100 bytes, so the write begins and then runs into the limit.
    const FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Holds());
    const std::optional<QString> error = SaveSettingsFile(path, Settings3310(12));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, path + " could not be written: File too large");
    ExpectOnlyTheOldFile(dir, path, old);
}

TEST_F(SettingsSave, AReadOnlyFolderLeavesTheOldFile) {
    std::optional<QString> error;
    {
        // In a block of its own, so the folder is released before its contents are checked.
        const ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.Holds());
        error = SaveSettingsFile(path, Settings3310(12));
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(path + " could not be written: ")) << error->toStdString();
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(error->size(), (path + " could not be written: ").size());
    ExpectOnlyTheOldFile(dir, path, old);
}

// A device is never replaced by a file, nor written into as if it were one.
TEST(SettingsSaveTarget, ADeviceIsRefused) {
    const std::optional<QString> error = SaveSettingsFile("/dev/full", Settings3310(0));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "/dev/full could not be written: it is not a regular file");
    struct stat st {};
    // The device node must still be a character device, not a regular file put in its place.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
