#include "profile_editor.h"

#include "console_services.h"
#include "curve_calls.h"
#include "model_table.h"
#include "profile_series.h"
#include "station_record.h"

namespace {

constexpr int kNoticeSeconds = 5;

QString TotalText(int seconds) {
    return QString::asprintf("%03d S", seconds);
}

}  // namespace

EditorGrid EditorGridOf(const StationRecord& r) {
    EditorGrid g;
    if (r.profileNumber > 0) {
        // Profile numbers start at 1 and list entries at 0, so profile 7 selects entry 6; number 0
        // keeps the -1.
        g.selectIndex = r.profileNumber - 1;
    }
    g.pointCount = QString::number(r.profilePointCount);
    g.totalTime = TotalText(r.profileTotalTime);
    g.tempeTitle = r.unit == 1 ? QStringLiteral("Tempe F") : QStringLiteral("Tempe C");
    for (size_t k = 0; k < g.rows.size(); ++k) {
        g.rows[k].temperature = QString::asprintf("%03d", r.profileTemp[k]);
        g.rows[k].air = QString::asprintf("%02d", r.profileAir[k]);
        g.rows[k].time = QString::asprintf("%03d", r.profileTime[k]);
    }
    return g;
}

ProfileWriteRequest ProfileWriteFromGrid(int unit, int number, const QString& count,
                                         const std::array<ProfileRowText, 9>& rows) {
    ProfileWriteRequest request;
    const ProfileCheck check = CheckProfile(unit, count, rows, ProfileUse::Write);
    if (!check.Ok()) {
        request.outcome = check.refusal;
        return request;
    }
    for (size_t k = 0; k < check.points.size(); ++k) {
        request.written.time[k] = check.points[k].time;
        request.written.temp[k] = check.points[k].temperature;
        request.written.air[k] = check.points[k].air;
    }
    request.written.number = number;
    request.written.pointCount = check.count;
    request.written.totalTime = check.totalTime;
    request.outcome = CommandOutcome::Send(ProfileWriteCommand(number, check));
    return request;
}

ProfileWriteRequest ProfileDeleteRequest(int number) {
    ProfileWrite empty;
    empty.number = number;
    return {CommandOutcome::Send(ProfileDeleteCommand(number)), empty};
}

bool RefusesProfileWrite(std::span<const uint8_t> reply) {
    // The size is tested first, so a shorter reply counts as no refusal and is not read past its
    // end. The byte at 0 is not looked at.
    return reply.size() >= 4 && reply[1] == 'N' && reply[2] == 'E' && reply[3] == '1';
}

PreviewOutcome PreviewProfile(std::optional<int> selected, int unit, const QString& count,
                              const std::array<ProfileRowText, 9>& rows, CurveCalls& curve,
                              IConsoleServices& console) {
    PreviewOutcome out;
    // The grid is redrawn before the checks, so a missing selection or a refused grid leaves no
    // earlier curve standing. Only the presence of a selection matters here, not its value.
    curve.DrawGrid();
    curve.Invalidate();
    if (!selected) {
        return out;
    }
    const ProfileCheck check = CheckProfile(unit, count, rows, ProfileUse::Preview);
    if (!check.Ok()) {
        out.refusal = check.refusal;
        return out;
    }
    // A total of 0 keeps the scale it had.
    if (check.totalTime >= 1 && check.totalTime <= kProfileTotalSeconds) {
        if (curve.SetScale(unit, check.totalTime) != 0) {
            console.ShowMessage(QStringLiteral("set xy error"), kNoticeSeconds);
        }
        out.totalTime = TotalText(check.totalTime);
    }
    // BuildProfileSeries takes durations and temperatures as separate arrays, so the points are
    // split up first.
    std::array<int, 9> times{};
    std::array<int, 9> temps{};
    for (size_t k = 0; k < check.points.size(); ++k) {
        times[k] = check.points[k].time;
        temps[k] = check.points[k].temperature;
    }
    const ProfileSeries s = BuildProfileSeries(times.data(), temps.data(), check.count);
    curve.DrawSeries(kProfileColour, s.times.data(), s.temps.data(),
                     static_cast<unsigned>(s.times.size()), 1);
    curve.Invalidate();
    return out;
}
