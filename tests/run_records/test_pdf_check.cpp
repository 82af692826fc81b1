// The report read back as a PDF: a report Qt wrote parses; one cut, padded or with its
// cross-reference table moved does not, and the reason says what is wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "pdf_check.h"
#include "run_files.h"
#include "run_report.h"

namespace {

QByteArray WrittenReport() {
    RunRecord r;
    r.station = {QStringLiteral("7640"), 0, QStringLiteral("RS232"), QStringLiteral("SN-1"),
                 QStringLiteral("V1"),   0};
    r.profileNumber = 2;
    r.points = {{10, 150, 50}};
    r.end = RunEnd::Completed;
    for (int t = 1; t <= 10; ++t) {
        r.samples.push_back({t, 100 + 5 * t, 50});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    // The report prints the samples file's hash, so it is written beside it as a run writes it.
    QFile samples(dir.filePath(QLatin1String(kRunSamplesFile)));
    EXPECT_TRUE(samples.open(QIODevice::WriteOnly));
    samples.write(RunSamplesHeader());
    for (const RunSample& s : r.samples) {
        samples.write(RunSampleRow(s, 100));
    }
    samples.close();
    QString error;
    EXPECT_TRUE(WriteRunReport(r, JudgeRun(r), path, &error)) << error.toStdString();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Damage {
    const char* name;
    QByteArray (*apply)(QByteArray);
    const char* reason;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class PdfCheck : public ::testing::TestWithParam<Damage> {};

TEST(PdfCheckWhole, AReportQtWroteParses) {
    const QByteArray pdf = WrittenReport();
    ASSERT_FALSE(pdf.isEmpty());
    QString error;
    EXPECT_TRUE(CheckPdf(pdf, &error)) << error.toStdString();
}

TEST_P(PdfCheck, ADamagedReportIsRefusedWithItsReason) {
    const QByteArray pdf = WrittenReport();
    ASSERT_FALSE(pdf.isEmpty());
    QString error;
    EXPECT_FALSE(CheckPdf(GetParam().apply(pdf), &error));
    EXPECT_TRUE(error.startsWith(QLatin1String(GetParam().reason))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, PdfCheck,
    ::testing::Values(
        Damage{"Empty", [](QByteArray) { return QByteArray(); }, "no PDF header"},
        Damage{"CutInHalf", [](QByteArray b) { return b.left(b.size() / 2); }, "no end marker"},
        // Bytes overwritten in the middle: the table's offset no longer meets its object.
        Damage{"ObjectOverwritten",
               [](QByteArray b) {
                   const qsizetype at = b.indexOf("2 0 obj");
                   return b.replace(at, 7, "garbage");
               },
               "object 2 is not at its offset"},
        Damage{"TableMoved",
               [](QByteArray b) {
                   const qsizetype at = b.lastIndexOf("startxref") + 10;
                   return b.insert(at, "1");
               },
               "startxref points outside the file"},
        Damage{"NoTrailer", [](QByteArray b) { return b.replace("trailer", "tr_iler"); },
               "no trailer"},
        Damage{"NoCatalogue", [](QByteArray b) { return b.replace("/Root", "/Rxxt"); },
               "the trailer names no catalogue"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

}  // namespace
